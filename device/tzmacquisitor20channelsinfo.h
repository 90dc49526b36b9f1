#pragma once
// The description of one measurement channel: name, units, description, data type, chart
// colour and line size, display mask and bounds. The value itself lives in the device's list.
#include "framework/tzmrwsync.h"
#include "platform/win_types.h"

class TZMAcquisitor20ChannelsInfo : public TZMRWSync {
 public:
  TZMAcquisitor20ChannelsInfo();
  ~TZMAcquisitor20ChannelsInfo() override;
  // A copy takes all nine fields; the lock stays each object's own.
  TZMAcquisitor20ChannelsInfo(const TZMAcquisitor20ChannelsInfo& other);
  TZMAcquisitor20ChannelsInfo& operator=(const TZMAcquisitor20ChannelsInfo& other);

  void SetName(AnsiString value);
  AnsiString GetName() const;
  void SetUnits(AnsiString value);
  AnsiString GetUnits() const;
  void SetDescription(AnsiString value);
  AnsiString GetDescription() const;
  void SetDataType(AnsiString value);
  AnsiString GetDataType() const;
  void SetColor(int value);
  int GetColor() const;
  void SetChartLineSize(int value);
  int GetChartLineSize() const;
  void SetMask(AnsiString value);
  AnsiString GetMask() const;
  void SetMinimum(double value);
  double GetMinimum() const;
  void SetMaximum(double value);
  double GetMaximum() const;

 private:
  AnsiString Name;
  AnsiString Units;
  AnsiString Description;
  AnsiString DataType;
  int32_t Color = 0;
  int32_t ChartLineSize = 1;
  AnsiString Mask;
  double Minimum = 0.0;  // unset bounds read 0
  double Maximum = 0.0;
};
