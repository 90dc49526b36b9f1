#pragma once
// The driver container: owns the device, its panel, the setup form, the status decoder and
// the settings and status-tree forms from their plug-ins; joins them by name, saves and loads
// the device's object tree, and tears everything down in order.
#include "device/tzmabstractdriverdll.h"
#include "framework/tabstractform.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"

// Loads an object plug-in ("CreateObject") or a form plug-in ("CreateForm") by its Windows or
// Linux path; on failure shows "Error loading: " and the path, sets *ok false, returns null.
TZMObject* LoadObjectLibrary(AnsiString path, bool* ok);
TAbstractForm* LoadFormLibrary(AnsiString path, bool* ok);
// The first contained object whose name is exactly `name`, or null.
TZMObject* FindContainedObject(TZMObject* owner, AnsiString name);
TZMObject* FindContainedFormObject(TAbstractForm* owner, AnsiString name);

class TZMDriverDLL : public TZMAbstractDriverDLL {
 public:
  static constexpr const char* kVersion = "Kestrix 4.2";

  explicit TZMDriverDLL(const char* currentDirectory);
  ~TZMDriverDLL() override;

  void SetName(AnsiString name) override;
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;

  void SetPath(AnsiString path) override;
  AnsiString GetPath() override;
  TZMDriverPanel* GetForm() override { return panel_; }
  TZMObject* GetFormObject() override;
  TZMObject* GetDevice() override { return device_; }
  TAbstractForm* GetSetupForm() override;
  void SetCE(int on) override;
  AnsiString GetHashCode() override;
  AnsiString GetRepository() override;
  AnsiString GetVersion() override { return kVersion; }

  void ConnectObjects(TZMObject* device, TZMDriverPanel* panel, TAbstractForm* setupForm, int connectionType);
  void LoadStatusFile(AnsiString iniPath);
  TZMObject* GetDeviceFileChangedSlot(int connectionType);
  TZMObject* GetDecoder() { return decoder_; }
  TAbstractForm* GetStatusTreeForm() { return statusTreeForm_; }

  static void SaveObjectTree(TZMObject* object, AnsiString section, TZMAbstractIniFile* ini);
  static void LoadObjectTree(TZMObject* object, AnsiString section, TZMAbstractIniFile* ini);

 private:
  TAbstractForm* SettingsForm(int connectionType);

  TAbstractForm* tcpForm_ = nullptr;
  TAbstractForm* comForm_ = nullptr;
  TAbstractForm* comTcpForm_ = nullptr;
  TAbstractForm* statusTreeForm_ = nullptr;
  TZMObject* decoder_ = nullptr;
  AnsiString path_;
  TZMObject* device_ = nullptr;
  TZMDriverPanel* panel_ = nullptr;
  TAbstractForm* setupForm_ = nullptr;
  TZMSignal1<TZMList<platform::VclForm*>*>* systemWindowFormsSignal_ = nullptr;
  TZMList<platform::VclForm*> systemWindowForms_;
  int connectionType_ = -1;
};
