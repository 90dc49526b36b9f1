/*
 * Assembles a driver from parts in plug-in libraries and presents it to the host as one object.
 * The constructor loads the status decoder and its form; ConnectObjects then takes over the
 * device, panel and setup form, loads the form for the connection type and wires everything by
 * looking up contained objects by name. Those names are thus a contract with the plug-ins: a
 * missing one gives null and the connection is skipped. Saving and loading walk the device's
 * object tree, and the destructor takes the parts down again.
 */
#include "device/tzmdriverdll.h"

#include <unistd.h>

#include "device/build_identity.h"
#include "framework/tzmabstractinifile.h"
#include "framework/tzminifile.h"
#include "framework/tzmslot.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "platform/paths.h"


namespace {
// The module is not unloaded here, because the returned entry and the objects it creates run code
// inside it.
void* LoadExport(const AnsiString& path, const char* name, bool* ok) {
  std::string linuxPath = platform::ToLinuxPath(path);
  HINSTANCE module = platform::LoadLibrary(linuxPath);
  void* entry = module ? platform::GetProcAddress(module, name) : nullptr;
  if (!entry) {
    platform::ShowMessage("Error loading: " + linuxPath);
    *ok = false;
    return nullptr;
  }
  // Objects cross between the modules: one built for another platform interface is not called.
  const std::string mismatch = platform::AbiMismatch(module, linuxPath);
  if (!mismatch.empty()) {
    platform::ShowMessage(mismatch);
    *ok = false;
    return nullptr;
  }
  return entry;
}

// What a plug-in's entry point named entry creates, or null with "Error loading: " and the path
// shown once.
template <class Product>
Product* CreateFromLibrary(const AnsiString& path, const char* entry, bool* ok) {
  // Without a place to report the result nothing is loaded at all.
  if (!ok) return nullptr;
  auto create = reinterpret_cast<Product* (*)()>(LoadExport(path, entry, ok));
  Product* product = create ? create() : nullptr;
  // Reached only when the entry point exists but returned null; LoadExport has already shown a
  // message for its own failures, so the user does not get two.
  if (create && !product) {
    platform::ShowMessage("Error loading: " + platform::ToLinuxPath(path));
  }
  *ok = product != nullptr;
  return product;
}

// Searches direct children only and returns the first match. Accepting a null owner lets callers
// look things up in parts that failed to load. It is a template so that objects and forms share
// one search.
template <class Owner>
TZMObject* FindByName(Owner* owner, const AnsiString& name) {
  if (!owner) return nullptr;
  auto* list = owner->GetContainedObjectList();
  for (int i = 0; i < list->Count(); ++i) {
    TZMObject* object = list->Get(i);
    if (object && object->GetName() == name) return object;
  }
  return nullptr;
}
}  // namespace

TZMObject* LoadObjectLibrary(AnsiString path, bool* ok) {
  return CreateFromLibrary<TZMObject>(path, "CreateObject", ok);
}

TAbstractForm* LoadFormLibrary(AnsiString path, bool* ok) {
  return CreateFromLibrary<TAbstractForm>(path, "CreateForm", ok);
}

TZMObject* FindContainedObject(TZMObject* owner, AnsiString name) { return FindByName(owner, name); }

TZMObject* FindContainedFormObject(TAbstractForm* owner, AnsiString name) { return FindByName(owner, name); }

TZMDriverDLL::TZMDriverDLL(const char* currentDirectory) {
  // Must come before the loads below, whose paths are relative to the working directory. The
  // change applies to the whole process.
  if (currentDirectory && *currentDirectory) {
    [[maybe_unused]] int ignored = chdir(platform::ToLinuxPath(currentDirectory).c_str());
  }
  bool ok = false;
  decoder_ = LoadObjectLibrary(".\\dll\\Objects\\Maskora.dll", &ok);
  // A provisional name; ConnectObjects replaces it with one built from the panel's name.
  if (decoder_) decoder_->SetName("LX7Status");
  statusTreeForm_ = LoadFormLibrary(".\\dll\\Forms\\Ostrel.dll", &ok);
  if (statusTreeForm_) statusTreeForm_->SetCaption("Status");
  systemWindowFormsSignal_ = new TZMSignal1<TZMList<platform::VclForm*>*>();
  systemWindowFormsSignal_->SetName("SystemWindowForms");
  // What goes out is the address of the member list, not a copy, so a receiver that keeps it
  // depends on this object's lifetime.
  systemWindowFormsSignal_->Emit(&systemWindowForms_);
}

TZMDriverDLL::~TZMDriverDLL() {
  // The device has to be told while it still exists and its "CE" slot can be found.
  SetCE(0);
  // The setup form came in through ConnectObjects, yet it is freed here like the loaded ones, and
  // the device and panel are deleted below: handing them over passes ownership.
  for (TAbstractForm** form : {&tcpForm_, &comForm_, &comTcpForm_, &statusTreeForm_, &setupForm_}) {
    if (*form) TAbstractForm::Free(*form);
    *form = nullptr;
  }
  delete device_;
  device_ = nullptr;
  if (panel_) {
    panel_->ClosePanelWindow();
    delete panel_;
    panel_ = nullptr;
  }
  delete decoder_;
  decoder_ = nullptr;
  // With an owner still registered, the signal is not deleted and only the pointer is dropped.
  if (systemWindowFormsSignal_ && systemWindowFormsSignal_->GetOwnerObjectList()->Count() == 0) {
    delete systemWindowFormsSignal_;
  }
  systemWindowFormsSignal_ = nullptr;
  // These forms are hidden but not deleted. Counting down keeps the index valid even if hiding one
  // shortens the list.
  for (int i = systemWindowForms_.Count() - 1; i >= 0; --i) {
    platform::VclForm* form = systemWindowForms_.Get(i);
    if (form && form->HandleAllocated() && form->Visible()) form->Hide();
  }
  systemWindowForms_.Clear();
}

void TZMDriverDLL::SetPath(AnsiString path) {
  WriteScope hold(this);
  path_ = std::move(path);
}

AnsiString TZMDriverDLL::GetPath() {
  ReadScope hold(this);
  return path_;
}

TZMObject* TZMDriverDLL::GetFormObject() { return panel_ ? panel_->GetFormObject() : nullptr; }

// Gives the form that ConnectObjects loads for the type: 0 TCP, 1 COM, 2 both. Other types have
// none, and a form that failed to load is null as well.
TAbstractForm* TZMDriverDLL::SettingsForm(int connectionType) {
  switch (connectionType) {
    case 0: return tcpForm_;
    case 1: return comForm_;
    case 2: return comTcpForm_;
    default: return nullptr;
  }
}

TAbstractForm* TZMDriverDLL::GetSetupForm() {
  // Type 3 has no connection form, so the driver's own setup form stands in.
  if (connectionType_ == 3) return setupForm_;
  return SettingsForm(connectionType_);
}

void TZMDriverDLL::SetCE(int on) {
  if (!device_) return;
  auto* slot = dynamic_cast<TZMSlot1<bool>*>(FindContainedObject(device_, "CE"));
  if (!slot) return;
  // The value must be in the slot before Fire runs. Only the low byte counts: 1 and 255 switch on,
  // 0 and 256 switch off.
  slot->Push((on & 0xFF) != 0);
  slot->Fire();
}

AnsiString TZMDriverDLL::GetHashCode() { return BuildCommitHash(); }

// Keeps what follows the last slash: "group/driver" gives "driver", and a text without a slash is
// returned whole.
AnsiString TZMDriverDLL::GetRepository() {
  std::string repository = BuildRepository();
  size_t slash = repository.rfind('/');
  return slash == std::string::npos ? repository : repository.substr(slash + 1);
}

// Meant to run once after construction, since the fields are overwritten without freeing earlier
// values. The forms are loaded first, then the status chain is wired, then the connection form is
// bound to the protocol, and last the panel receives the forms.
void TZMDriverDLL::ConnectObjects(TZMObject* device, TZMDriverPanel* panel, TAbstractForm* setupForm,
                                  int connectionType) {
  bool ok = false;
  if (connectionType == 0) tcpForm_ = LoadFormLibrary(".\\dll\\Forms\\Quenta.dll", &ok);
  if (connectionType == 1) comForm_ = LoadFormLibrary(".\\dll\\Forms\\Birrel.dll", &ok);
  if (connectionType == 2) {
    comTcpForm_ = LoadFormLibrary(".\\dll\\Forms\\Dallor.dll", &ok);
    if (comTcpForm_) comTcpForm_->ConnectObject(device);
  }
  device_ = device;
  panel_ = panel;
  setupForm_ = setupForm;
  if (device_) device_->ConnectObject(this);

  // Status travels from the device's "Status" to the decoder's "Status", and from the decoder's
  // "Status Tree" to the form. The second link is made only if the device has a "Status", as there
  // would be nothing to show without it.
  TZMObject* s = FindContainedObject(device_, "Status");
  TZMObject* t = FindContainedObject(decoder_, "Status Tree");
  TZMObject* u = FindContainedObject(decoder_, "Status");
  TZMObject* v = FindContainedFormObject(statusTreeForm_, "Status");
  if (s) {
    if (u) s->ConnectToObject(u);
    if (t && v) t->ConnectToObject(v);
  }
  if (device_ && setupForm_) device_->ConnectToForm(setupForm_);

  connectionType_ = connectionType;
  TAbstractForm* f = SettingsForm(connectionType);
  AnsiString panelName = panel_ ? panel_->GetPanelName() : AnsiString();
  if (device_ && f) {
    TZMObject* p = FindContainedObject(device_, "Serial Protocol");
    TZMObject* c = FindContainedObject(device_, "TCP and COM Protocol");
    // The combined protocol takes precedence; "Serial Protocol" is examined only when it is
    // absent.
    if (c) {
      f->ConnectObject(c);
    } else if (p) {
      // A "FrameTCP" child marks the serial protocol as running over TCP; without one it is
      // treated as COM, and the caption follows that choice.
      TZMObject* g = FindContainedObject(p, "FrameTCP");
      if (g) {
        f->SetCaption(panelName + " TCP/IP");
        if (g->CanConnectToForm(f)) g->ConnectToForm(f);
      } else {
        auto* contained = p->GetContainedObjectList();
        for (int i = 0; i < contained->Count(); ++i) {
          TZMObject* d = contained->Get(i);
          // The object that accepts the form sits one level deeper, inside "Frame Data". The break
          // ends only the inner loop, so each "Frame Data" can bind its first willing child.
          if (!d || d->GetName() != "Frame Data") continue;
          auto* inner = d->GetContainedObjectList();
          for (int j = 0; j < inner->Count(); ++j) {
            TZMObject* candidate = inner->Get(j);
            if (candidate && candidate->CanConnectToForm(f)) {
              candidate->ConnectToForm(f);
              break;
            }
          }
        }
        f->SetCaption(panelName + " COM");
      }
    }
  }
  if (panel_) {
    if (f) panel_->AddForm(f);
    panel_->AddForm(setupForm_);
    panel_->AddForm(statusTreeForm_);
  }
  if (setupForm_) setupForm_->SetCaption(panelName + " Setup");
  if (decoder_) decoder_->SetName(panelName + " Status");
}

void TZMDriverDLL::LoadStatusFile(AnsiString iniPath) {
  if (!decoder_) return;
  TZMObject* mask = FindContainedObject(decoder_, "MaskObject");
  if (!mask) return;
  // Read only: the shell and a C-interface host on one run directory load it at the same time.
  TZMIniFile ini(platform::ToLinuxPath(iniPath), TZMIniFile::Access::ReadOnly);
  mask->LoadParameters("Status", &ini);
}

// Null for a type without a form, for a form not loaded, or for one lacking that slot.
TZMObject* TZMDriverDLL::GetDeviceFileChangedSlot(int connectionType) {
  TAbstractForm* form = SettingsForm(connectionType);
  return form ? FindContainedFormObject(form, "DeviceFileChanged") : nullptr;
}

// Before ConnectObjects there is no panel or device, so only this object takes the name.
void TZMDriverDLL::SetName(AnsiString name) {
  if (panel_) panel_->SetPanelName(name);
  if (device_) device_->SetName(name);
  TZMObject::SetName(name);
}

// Sections encode the path by index: child 2 of child 0 of "A-Driver" is saved under
// "A-Driver(0)(2)". Signals and slots are skipped along with their children but still use up an
// index, so inserting or reordering contained objects changes which section belongs to which
// object.
void TZMDriverDLL::SaveObjectTree(TZMObject* object, AnsiString section, TZMAbstractIniFile* ini) {
  if (!object || dynamic_cast<TZMSignal*>(object) || dynamic_cast<TZMSlot*>(object)) return;
  object->SaveParameters(section, ini);
  auto* contained = object->GetContainedObjectList();
  for (int i = 0; i < contained->Count(); ++i)
    SaveObjectTree(contained->Get(i), section + "(" + std::to_string(i) + ")", ini);
}

void TZMDriverDLL::LoadObjectTree(TZMObject* object, AnsiString section, TZMAbstractIniFile* ini) {
  if (!object || dynamic_cast<TZMSignal*>(object) || dynamic_cast<TZMSlot*>(object)) return;
  // The object loads its own values before its children are visited, so the walk uses the child
  // list as it stands after that. The section names must match those of SaveObjectTree.
  object->LoadParameters(section, ini);
  auto* contained = object->GetContainedObjectList();
  for (int i = 0; i < contained->Count(); ++i)
    LoadObjectTree(contained->Get(i), section + "(" + std::to_string(i) + ")", ini);
}

void TZMDriverDLL::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (device_) SaveObjectTree(device_, section + "-Driver", ini);
  // Only the decoder's own SaveParameters is called, without walking its children as is done for
  // the device.
  if (decoder_) decoder_->SaveParameters(section + "-Status", ini);
}

void TZMDriverDLL::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (device_) LoadObjectTree(device_, section + "-Driver", ini);
  if (decoder_) decoder_->LoadParameters(section + "-Status", ini);
}
