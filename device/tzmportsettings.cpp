/*
 * Stores the port name in place of the object's name, guarded by the object's lock.
 */
#include "device/tzmportsettings.h"

TZMPortSettings::TZMPortSettings() = default;
TZMPortSettings::~TZMPortSettings() = default;

AnsiString TZMPortSettings::GetName() {
  ReadScope hold(this);
  return portName_;
}

void TZMPortSettings::SetName(AnsiString name) {
  WriteScope hold(this);
  portName_ = std::move(name);
}
