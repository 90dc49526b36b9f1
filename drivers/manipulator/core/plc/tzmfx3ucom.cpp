/*
 * Sets up the FX3U's serial control and leaves opening, turns and block access to PLCUnit. It adds
 * the port setting, the float array read and the text for a failed open.
 */
#include "drivers/manipulator/core/plc/tzmfx3ucom.h"

#include <cstdio>

#include "drivers/manipulator/core/kernel/object_guard.h"

TZMFX3UCOM::TZMFX3UCOM()
    : PLCUnit("TZMFX3UCOM", PLCControl::kFXCPU,
              "ActiveX control: ActPcCom.dll is not installed on this system.\r\n"
              "Please install it to communicate with PLC FX3U unit",
              false) {
  if (!control_) return;
  control_->SetProperty("ActCpuType", 520);
  control_->SetProperty("ActBaudRate", 115200);
  control_->SetProperty("ActControl", 8);
  control_->SetProperty("ActPortNumber", 1);
  control_->SetProperty("ActTimeOut", 1000);
}

TZMFX3UCOM::~TZMFX3UCOM() {
  // Goes to the control directly, without a turn or the Closed hook; the base frees the control
  // only after this body has run.
  if (control_) control_->Close();
}

AnsiString TZMFX3UCOM::OpenErrorText(int code) {
  char text[64];
  // The cast prints a negative code as its 32-bit pattern, so -1 reads 0xFFFFFFFF.
  std::snprintf(text, sizeof text, "FX3U Open port error: 0x%08X", static_cast<unsigned>(code));
  return text;
}

int TZMFX3UCOM::ReadFloatArray(const AnsiString& device, int n, double* values) {
  return BlockReadFloatArray(device, n, values);
}

int TZMFX3UCOM::SetPort(unsigned port) {
  Zelmar::ObjectGuard guard(this);
  if (!control_ || port == 0 || port > kLastPort) return -1;
  control_->SetProperty("ActPortNumber", static_cast<int32_t>(port));
  return 0;
}

int TZMFX3UCOM::GetPort() {
  Zelmar::ObjectGuard guard(this);
  return control_ ? control_->GetProperty("ActPortNumber") : -1;
}
