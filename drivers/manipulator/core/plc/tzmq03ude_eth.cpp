/*
 * Sets up the Q03UDE's Ethernet control and makes each array or float transfer one unit on the
 * line. The composite methods take a turn and then call the Block helper, so the turn lasts until
 * the whole transfer has been answered. The host address is a property of the control, read and
 * written under the object's lock.
 */
#include "drivers/manipulator/core/plc/tzmq03ude_eth.h"

#include <cstdio>

#include "drivers/manipulator/core/kernel/object_guard.h"
#include "drivers/manipulator/core/plc/plc_line.h"

TZMQ03UDE_ETH::TZMQ03UDE_ETH()
    : PLCUnit("TZMQ03UDE_ETH", PLCControl::kQNUDECPUUDP,
              "ActiveX control: ACTETHER.dll is not installed on this system.\r\n"
              "Please install it to communicate with PLC Qn unit",
              false) {
  if (!control_) return;
  control_->SetProperty("ActCpuType", 144);
  // Stands until SetHostAddress replaces it.
  control_->SetTextProperty("ActHostAddress", kDefaultHostAddress);
  control_->SetProperty("ActIONumber", 992);
  control_->SetProperty("ActTimeOut", 30000);
}

TZMQ03UDE_ETH::~TZMQ03UDE_ETH() {
  // Must happen here, while the base still owns the control.
  if (control_) control_->Close();
}

AnsiString TZMQ03UDE_ETH::OpenErrorText(int code) {
  char text[64];
  std::snprintf(text, sizeof text, "Q Open port error: 0x%08X", static_cast<unsigned>(code));
  return text;
}

int TZMQ03UDE_ETH::ReadInt32Array(const AnsiString& device, int n, int* values) {
  // Held until the helper returns, so another caller's access cannot fall between the parts of one
  // array.
  const PLCLine::Turn turn(line_, this);
  return BlockReadInt32Array(device, n, values);
}

int TZMQ03UDE_ETH::WriteInt32Array(const AnsiString& device, int n, const int* values) {
  const PLCLine::Turn turn(line_, this);
  return BlockWriteInt32Array(device, n, values);
}

int TZMQ03UDE_ETH::WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane) {
  // The caller's lane goes to this outer turn, which decides when the whole write gets the line.
  const PLCLine::Turn turn(line_, this, lane);
  return BlockWriteFloat(device, value);
}

int TZMQ03UDE_ETH::ReadFloat(const AnsiString& device, double* value) {
  const PLCLine::Turn turn(line_, this);
  return BlockReadFloat(device, value);
}

int TZMQ03UDE_ETH::ReadFloatArray(const AnsiString& device, int n, double* values) {
  const PLCLine::Turn turn(line_, this);
  return BlockReadFloatArray(device, n, values);
}

int TZMQ03UDE_ETH::WriteFloatArray(const AnsiString& device, int n, const double* values) {
  const PLCLine::Turn turn(line_, this);
  return BlockWriteFloatArray(device, n, values);
}

bool TZMQ03UDE_ETH::SetHostAddress(const AnsiString& address) {
  Zelmar::ObjectGuard guard(this);
  // False means only that there is no control; the address itself is not checked here.
  if (!control_) return false;
  control_->SetTextProperty("ActHostAddress", address);
  return true;
}

bool TZMQ03UDE_ETH::GetHostAddress(AnsiString* address) {
  // Filled in first so that the caller has a defined text even when there is no control. A null
  // address is allowed and leaves just the answer whether a control exists.
  if (address) *address = "0.0.0.0";
  Zelmar::ObjectGuard guard(this);
  if (!control_) return false;
  if (address) *address = control_->GetTextProperty("ActHostAddress");
  return true;
}
