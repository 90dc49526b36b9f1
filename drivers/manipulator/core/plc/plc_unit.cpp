/*
 * Puts the calls on one PLC control in order and checks them before passing them on. A device call
 * takes its turn on line_, asks CanAccess, tests any pointer and count it was given, and only then
 * reaches the control, whose answer goes back unchanged. Open and Close hand that answer to the
 * Opened and Closed hooks while the turn is still held, so a derived class can track the link.
 * Array and float operations are left to the Block helpers.
 */
#include "drivers/manipulator/core/plc/plc_unit.h"

#include <cstdio>

#include "drivers/manipulator/core/plc/plc_line.h"
#include "platform/dialog_service.h"

PLCUnit::PLCUnit(const char* name, const char* controlClass, const AnsiString& notInstalled, bool boxed)
    : Zelmar::Object(nullptr), control_(PLCControl::Create(controlClass)) {
  // The name is set before the control is looked at, so a unit without one is still a named
  // object.
  SetName(name);
  if (control_) return;
  if (boxed) {
    platform::MessageBox(nullptr, notInstalled, "Error", platform::MB_OK | platform::MB_ICONERROR);
  } else {
    platform::ShowMessage(notInstalled);
  }
}

PLCUnit::~PLCUnit() = default;

AnsiString PLCUnit::OpenErrorText(int) { return AnsiString(); }

int PLCUnit::Open(bool showError) {
  int result = -1;
  {
    // The inner scope gives up the turn before any message is shown, so an open dialog does not
    // keep other callers off the line.
    const PLCLine::Turn turn(line_, this);
    if (!control_) return -1;
    result = control_->Open();
    Opened(result);
  }
  if (result != 0 && showError) {
    const AnsiString text = OpenErrorText(result);
    if (!text.empty()) platform::ShowMessage(text);
  }
  return result;
}

int PLCUnit::Close() {
  const PLCLine::Turn turn(line_, this);
  if (!control_) return -1;
  const int result = control_->Close();
  Closed(result);
  return result;
}

int PLCUnit::ReadDeviceBlock(const AnsiString& device, int count, int* words) {
  const PLCLine::Turn turn(line_, this);
  // CanAccess is asked with the turn already held: an Open or Close on another thread could
  // otherwise change its answer between the check and the call.
  if (!CanAccess() || words == nullptr || count <= 0) return -1;
  return control_->ReadDeviceBlock(device, count, words);
}

int PLCUnit::WriteDeviceBlock(const AnsiString& device, int count, const int* words) {
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || words == nullptr || count <= 0) return -1;
  return control_->WriteDeviceBlock(device, count, words);
}

int PLCUnit::ReadDeviceBlock2(const AnsiString& device, int count, short* words) {
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || words == nullptr || count <= 0) return -1;
  return control_->ReadDeviceBlock2(device, count, words);
}

int PLCUnit::WriteDeviceBlock2(const AnsiString& device, int count, const short* words) {
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || words == nullptr || count <= 0) return -1;
  return control_->WriteDeviceBlock2(device, count, words);
}

int PLCUnit::SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane) {
  const PLCLine::Turn turn(line_, this, lane);
  if (!CanAccess()) return -1;
  return control_->SetDevice2(device, value);
}

int PLCUnit::GetDevice2(const AnsiString& device, short* value) {
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || value == nullptr) return -1;
  return control_->GetDevice2(device, value);
}

// Takes no turn of its own, unlike WriteFloat below.
int PLCUnit::ReadInt32Array(const AnsiString& device, int n, int* values) {
  return BlockReadInt32Array(device, n, values);
}

int PLCUnit::WriteInt32Array(const AnsiString& device, int n, const int* values) {
  return BlockWriteInt32Array(device, n, values);
}

int PLCUnit::WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane) {
  const PLCLine::Turn turn(line_, this, lane);  // its block write is a part of this call
  return BlockWriteFloat(device, value);
}
int PLCUnit::ReadFloat(const AnsiString& device, double* value) { return BlockReadFloat(device, value); }
