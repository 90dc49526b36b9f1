/*
 * Gives a frame record its own COM settings: the default constructor creates them, the copy
 * constructor clones those of the source, and the destructor deletes them. Lookups go through a
 * dynamic_cast, so port settings of another kind read as null.
 */
#include "device/tzmcommdata.h"

TZMCommData::TZMCommData() {
  auto* settings = new TZMCommSettings();
  SetPortSettings(settings);
  SetWriteTimeout(100);
  SetReadTimeout(100);
  settings->AddOwnerObject(this);
}

TZMCommData::TZMCommData(TZMCommData& source) : TZMFrameData(source) {
  if (TZMCommSettings* from = source.GetCommSettings()) {
    auto* settings = new TZMCommSettings(*from);
    SetPortSettings(settings);
    settings->AddOwnerObject(this);
  }
}

TZMCommData::~TZMCommData() {
  WriteScope hold(this);
  delete PortSettings;  // leaves the contained list on its way out
  PortSettings = nullptr;
}

TZMCommData& TZMCommData::operator=(TZMCommData& source) {
  if (&source == this) return *this;
  WriteScope hold(this);
  // This lookup takes a read lock under the write lock already held, so the lock has to admit its
  // own writer.
  TZMCommSettings* mine = GetCommSettings();
  TZMCommSettings* theirs = source.GetCommSettings();
  if (mine && theirs) mine->Assign(theirs);
  return *this;
}

TZMCommSettings* TZMCommData::GetCommSettings() {
  ReadScope hold(this);
  return dynamic_cast<TZMCommSettings*>(PortSettings);
}

void TZMCommData::SetCommSettings(TZMCommSettings* settings) {
  WriteScope hold(this);
  PortSettings = settings;
}
