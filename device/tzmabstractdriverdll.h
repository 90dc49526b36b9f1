#pragma once
// The one object a driver library hands its host: path, name, panel, device, switch, versions.
#include "device/tzmdriverpanel.h"
#include "framework/tzmobject.h"

class TZMAbstractDriverDLL : public TZMObject {
 public:
  ~TZMAbstractDriverDLL() override = default;

  // ---- in this order, behind the object's operations ----
  virtual void SetPath(AnsiString path) = 0;
  virtual AnsiString GetPath() = 0;
  virtual TZMDriverPanel* GetForm() = 0;
  virtual TZMObject* GetFormObject() = 0;
  virtual TZMObject* GetDevice() = 0;
  virtual TAbstractForm* GetSetupForm() = 0;
  // Fires the device's "CE" with the low byte of `on` on the calling thread.
  virtual void SetCE(int on) = 0;
  virtual AnsiString GetHashCode() = 0;
  virtual AnsiString GetRepository() = 0;
  virtual AnsiString GetVersion() = 0;
};
