#pragma once
// A PLC reached through one communication control: the base of the three PLC kinds. The
// object's lock serialises every control call, a stop's before the others waiting (PLCLine);
// without a control every operation answers -1.
#include <memory>

#include "drivers/manipulator/core/plc/plc_control.h"
#include "drivers/manipulator/core/plc/plc_interface.h"
#include "drivers/manipulator/core/plc/plc_line.h"
#include "drivers/manipulator/core/kernel/zelmar_object.h"

class PLCUnit : public Zelmar::Object, public PLCInterface {
 public:
  // Ports of a unit are numbered 1..kLastPort.
  static constexpr unsigned kLastPort = 253;
  ~PLCUnit() override;

  int Open(bool showError) override;
  int Close() override;
  int ReadDeviceBlock(const AnsiString& device, int count, int* words) override;
  int WriteDeviceBlock(const AnsiString& device, int count, const int* words) override;
  int ReadDeviceBlock2(const AnsiString& device, int count, short* words) override;
  int WriteDeviceBlock2(const AnsiString& device, int count, const short* words) override;
  int SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane = PLCLine::kInTurn) override;
  int GetDevice2(const AnsiString& device, short* value) override;
  int ReadInt32Array(const AnsiString& device, int n, int* values) override;
  int WriteInt32Array(const AnsiString& device, int n, const int* values) override;
  int WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane = PLCLine::kInTurn) override;
  int ReadFloat(const AnsiString& device, double* value) override;

  // The control, or null when its class is not installed.
  PLCControl* GetControl() { return control_.get(); }
  // Stops asking for the link or on it (for tests and diagnostics).
  int StopsWaiting() const { return line_.StopsWaiting(); }

 protected:
  // Makes the control of that class; when it is not installed, shows the text (as a message
  // box captioned "Error" when boxed, else as a message).
  PLCUnit(const char* name, const char* controlClass, const AnsiString& notInstalled, bool boxed);
  // The text shown when an open fails with showError (empty: nothing is shown).
  virtual AnsiString OpenErrorText(int code);
  // Called under the lock after the control answered an open or a close.
  virtual void Opened(int) {}
  virtual void Closed(int) {}
  // Whether a device call may be attempted (QnCPU: only with its link open).
  virtual bool CanAccess() { return control_ != nullptr; }

  std::unique_ptr<PLCControl> control_;
  PLCLine line_;  // every control call takes its turn on it, under the object's lock
};
