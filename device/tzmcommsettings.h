#pragma once
// COM-port settings: the line record with this system's defaults, the choices a settings
// dialog offers, the texts of parity and stop bits, and the keys of the INI section.
#include "device/dcb.h"
#include "device/tzmportsettings.h"
#include "framework/tzmlist.h"

class TZMCommSettings : public TZMPortSettings {
 public:
  TZMCommSettings();
  // Takes the name and the line values of the source; the option lists stay empty.
  TZMCommSettings(TZMCommSettings& source);
  ~TZMCommSettings() override;

  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  // A new object with the defaults: nothing of this one is copied.
  TZMObject* CreateCopy() override;
  void InitSettings() override;

  void Assign(TZMCommSettings* source);

  void SetBaudRate(uint32_t baud);
  uint32_t GetBaudRate();
  AnsiString GetBaudRateText();
  AnsiString GetParityText();
  AnsiString GetStopBitsText();
  void SetParityText(AnsiString text);
  void SetStopBitsText(AnsiString text);
  // The whole line record, for the frame provider and the settings forms.
  DCB GetDCB();
  void SetDCB(const DCB& dcb);
  void SetDataBits(uint8_t bits);
  void SetRtsControl(uint32_t value);
  void SetDtrControl(uint32_t value);

  static AnsiString ParityToText(uint8_t value);
  static uint8_t ParityFromText(const AnsiString& text);
  static AnsiString StopBitsToText(uint8_t value);
  static uint8_t StopBitsFromText(const AnsiString& text);

  TZMList<AnsiString>* GetBaudRateList() { return &baudRates_; }
  TZMList<AnsiString>* GetParityList() { return &parities_; }
  TZMList<AnsiString>* GetDataBitsList() { return &dataBits_; }
  TZMList<AnsiString>* GetStopBitsList() { return &stopBits_; }
  TZMList<AnsiString>* GetRtsControlList() { return &rtsControl_; }
  TZMList<AnsiString>* GetDtrControlList() { return &dtrControl_; }

 private:
  void SetLineDefaults();
  void CopyLineValues(TZMCommSettings& source);

  DCB dcb_{};
  TZMList<AnsiString> baudRates_;
  TZMList<AnsiString> parities_;
  TZMList<AnsiString> dataBits_;
  TZMList<AnsiString> stopBits_;
  TZMList<AnsiString> rtsControl_;
  TZMList<AnsiString> dtrControl_;
};
