#pragma once
// The settings of the port a transaction travels on: a port name, which is also the object's
// name (so a search of objects by name sees the port), and a reference to the port object.
#include "device/tzmcustomport.h"
#include "framework/tzmobject.h"

class TZMPortSettings : public TZMObject {
 public:
  TZMPortSettings();
  ~TZMPortSettings() override;

  AnsiString GetName() override;
  void SetName(AnsiString name) override;

  // Every concrete settings class fills in its defaults here.
  virtual void InitSettings() {}
  virtual void SetPortA(TZMCustomPort* port) { port_ = port; }
  virtual AnsiString Type() { return AnsiString(); }

  TZMCustomPort* GetPort() { return port_; }

 private:
  TZMCustomPort* port_ = nullptr;
  AnsiString portName_;
};
