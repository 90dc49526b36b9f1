/*
 * Hosts driver libraries behind a tray menu: they are loaded from the configuration at start,
 * their panels are shown, and the list is written back on destruction. drivers_ is the shared
 * centre: menu records refer to its drivers, the saved modules follow its order, and kept_ holds
 * modules that did not load with their place relative to it. popupMenu_ is the model from which
 * the visible Qt menu is refilled at each opening. A close request first ends the modal windows,
 * then the event loop; FormDestroy saves before it deletes the drivers.
 */
#include "shell/tforvex.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "device/tzmabstractdriverdll.h"
#include "framework/tzminifile.h"
#include "framework/tzmobject.h"
#include "panels/tzmlayeredwindow.h"
#include "panels/tzmtrayicon.h"
#include "platform/dialog_service.h"
#include "platform/dynamic_library.h"
#include "platform/paths.h"
#include "platform/win_window.h"
#include "shell/driver_instances.h"
#include "shell/modal_windows.h"
#include "shell/session_end.h"
#include "shell/tforvexabout.h"
#include "shell/tzmmodulesinformationform.h"

namespace {
// True for a regular file only, also through a symbolic link; a directory of that name counts as
// missing.
bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return ".";
  // Going through c_str() cuts the 4096-byte buffer at the terminating null, so the result has the
  // length of the path.
  return buffer.c_str();
}

// A path as messages show it: the Linux path, or the text itself when it names another machine.
std::string ShownPath(const std::string& path) {
  return platform::IsForeignPath(path) ? path : platform::ToLinuxPath(path);
}

// Objects cross between the shell and its plug-ins: one built for another platform interface is
// not called, and the message names it.
bool RefusedForAbi(HINSTANCE module, const std::string& path) {
  const std::string mismatch = platform::AbiMismatch(module, ShownPath(path));
  if (mismatch.empty()) return false;
  platform::ShowMessage(mismatch);
  return true;
}

// The number of modules to read: "ModulesCount" within 0 to the most the shell takes; a count
// outside goes into the file's message.
int ModuleCount(TZMIniFile& ini) {
  // A missing key reads as 0, which is in range and loads nothing without a message.
  const int count = ini.ReadInteger("GlobalSettings", "ModulesCount", 0);
  if (count >= 0 && count <= TFOrvex::kMaxModules) return count;
  const std::string most = std::to_string(TFOrvex::kMaxModules);
  ini.NoteProblem("the key ModulesCount of section [GlobalSettings] is " + std::to_string(count) +
                  ", outside 0 to " + most + "; " +
                  (count < 0 ? std::string("no module is loaded") : "only the first " + most + " modules are loaded"));
  return count < 0 ? 0 : TFOrvex::kMaxModules;
}
}  // namespace

// The order matters: registering a driver inserts entries into the Drivers submenu, so the menu
// must exist before FormCreate loads the modules. The tray comes last and therefore appears once
// loading is over.
TFOrvex::TFOrvex() {
  setWindowTitle("Orvex");
  BuildMenu();
  FormCreate();
  ShowTrayOrMenuWindow();
}

TFOrvex::~TFOrvex() {
  // Must run while the menu records and the menu still exist; the steps after it only free what
  // the shell's own menu and tray use.
  FormDestroy();
  for (int i = 0; menuRecords_ && i < menuRecords_->Count(); ++i) delete menuRecords_->Get(i);
  delete menuRecords_;
  menuRecords_ = nullptr;
  trayIcon_.reset();
  // The button in menuWindow_ only refers to this menu, since QPushButton::setMenu takes no
  // ownership, so both are deleted here.
  delete trayMenu_;
  delete menuWindow_;
}

void TFOrvex::BuildMenu() {
  popupMenu_.Caption = "PopupMenu";
  driversMenuItem_ = new TMenuItem(&popupMenu_, "&Drivers");
  addDriverMenuItem_ = new TMenuItem(driversMenuItem_, "Add...");
  addDriverMenuItem_->OnClick = [this](TMenuItem*) { AddDriverMenuItemClick(); };
  // "Add..." is the submenu's first entry and stays its last one: AddDriverMenuItems inserts just
  // before it, and RemoveDriverClick leaves the last entry out of its search.
  driversMenuItem_->Add(addDriverMenuItem_);
  auto* n2 = new TMenuItem(&popupMenu_, "-");
  auto* modules = new TMenuItem(&popupMenu_, "Modules information...");
  modules->OnClick = [this](TMenuItem*) { ModulesMenuItemClick(); };
  auto* about = new TMenuItem(&popupMenu_, "&About");
  about->OnClick = [this](TMenuItem*) { AboutMenuItemClick(); };
  auto* n1 = new TMenuItem(&popupMenu_, "-");
  auto* close = new TMenuItem(&popupMenu_, "&Close");
  close->OnClick = [this](TMenuItem*) { CloseMenuItemClick(); };
  // The order of this list is the order in the menu.
  for (TMenuItem* item : {driversMenuItem_, n2, modules, about, n1, close}) popupMenu_.Add(item);
}

// Rebuilds the Qt menu from the item tree, calling itself for entries that have children. Clearing
// first keeps a second opening from showing everything twice. Drivers becomes a submenu even with
// no driver loaded, because it holds "Add...".
void TFOrvex::FillQMenu(QMenu* menu, TMenuItem* item) {
  menu->clear();
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* entry = item->Items(i);
    if (entry->IsLine()) {
      menu->addSeparator();
    } else if (entry->Count() > 0) {
      QMenu* sub = menu->addMenu(QString::fromStdString(entry->Caption));
      FillQMenu(sub, entry);
    } else {
      QAction* action = menu->addAction(QString::fromStdString(entry->Caption));
      // Queued: a handler may open a dialog or change the menu after the menu has closed.
      QObject::connect(action, &QAction::triggered, menu, [entry] {
        QMetaObject::invokeMethod(qApp, [entry] { entry->Click(); }, Qt::QueuedConnection);
      });
    }
  }
}

void TFOrvex::ShowTrayOrMenuWindow() {
  trayMenu_ = new QMenu();
  // Refilling on aboutToShow means that captions and entries can change in popupMenu_ alone; the
  // next opening shows them, from the tray and from the menu window's button alike.
  QObject::connect(trayMenu_, &QMenu::aboutToShow, trayMenu_, [this] { FillQMenu(trayMenu_, &popupMenu_); });
  trayIcon_ = std::make_unique<TZMTrayIcon>(Handle(), TZMTrayIcon::WithoutTray::CallerTells);
  trayIcon_->SetTip("Orvex");
  trayIcon_->SetOnRightUp([this](unsigned, unsigned) { PopupTrayMenu(); });
  trayIcon_->SetOnDblClick([this](unsigned, unsigned) { PopupTrayMenu(); });
  if (trayIcon_->IsAdded()) return;
  // No notification area on this desktop: a small window offers the same menu.
  std::fprintf(stderr,
               "Orvex: this desktop has no tray (notification area); the Orvex menu is in the small "
               "window titled \"Orvex\" instead\n");
  // No close button: closing it would leave the user no way to reach the menu.
  menuWindow_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint);
  menuWindow_->setWindowTitle("Orvex");
  auto* layout = new QVBoxLayout(menuWindow_);
  auto* button = new QPushButton("Orvex", menuWindow_);
  button->setObjectName("OrvexMenuButton");
  button->setMenu(trayMenu_);
  layout->addWidget(button);
  // Top right, out of the way of the panels, which open at the top left.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    menuWindow_->adjustSize();
    menuWindow_->move(area.right() - menuWindow_->width() - 20, area.top() + 20);
  }
  menuWindow_->show();
}

void TFOrvex::PopupTrayMenu() {
  if (trayMenu_) trayMenu_->popup(QCursor::pos());
}

void TFOrvex::Dispatch(platform::TMessage& message) {
  // The tray icon's events arrive as window messages to this form, because its handle was given to
  // the icon. All other messages go on to the base class.
  if (message.Msg == TZMTrayIcon::kCallbackMessage && trayIcon_) {
    trayIcon_->HandleMessage(Handle(), message.Msg, message.WParam, message.LParam);
    return;
  }
  VclForm::Dispatch(message);
}

void TFOrvex::FormCreate() {
  // Needed before LoadConfiguration, since each registered driver adds its menu records to this
  // list.
  menuRecords_ = new TZMList<NotifyEventData*>();
  startDirectory_ = CurrentDirectory();
  const std::string provider = platform::ToLinuxPath(kFrameProviderPath);
  if (!FileExists(provider)) {
    platform::ShowMessage("Cannot find '" + provider + "'");
    // Leaving here keeps configurationRead_ false, so FormDestroy does not overwrite an existing
    // configuration with an empty module list.
    return;
  }
  frameObject_ = LoadFrameObject(kFrameProviderPath);
  LoadConfiguration(kConfigurationPath);
}

// Loads the library, checks its interface before calling into it, and returns a copy of the object
// it creates. Null means that the user has already been told why.
TZMObject* TFOrvex::LoadFrameObject(const AnsiString& path) {
  TZMObject* object = nullptr;
  if (!platform::IsForeignPath(path)) {
    HINSTANCE module = platform::LoadLibrary(platform::ToLinuxPath(path));
    auto create = module ? reinterpret_cast<TZMObject* (*)()>(platform::GetProcAddress(module, "CreateObject"))
                         : nullptr;
    if (create && RefusedForAbi(module, path)) return nullptr;
    if (create) object = create();
  }
  if (!object) {
    platform::ShowMessage("Error loading: " + ShownPath(path));
    return nullptr;
  }
  // The created object lives as long as the process; the copy is registered with it.
  return object->CreateCopy();
}

TZMAbstractDriverDLL* TFOrvex::LoadDriverLibrary(const AnsiString& path) {
  TZMAbstractDriverDLL* driver = nullptr;
  if (!platform::IsForeignPath(path) && !path.empty()) {
    HINSTANCE module = platform::LoadLibrary(platform::ToLinuxPath(path));
    using Create = TZMAbstractDriverDLL* (*)(char*, int);
    auto create = module ? reinterpret_cast<Create>(platform::GetProcAddress(module, "CreateDriver")) : nullptr;
    // RefusedForAbi has shown its own message, so this path skips ReportLoadError and the module
    // is not reported twice.
    if (create && RefusedForAbi(module, path)) return nullptr;
    if (create) {
      // CreateDriver takes a plain char*, so it gets a writable local copy and cannot change
      // startDirectory_ through it. The buffer lasts only until the end of this block.
      std::string directory = startDirectory_;
      driver = create(directory.data(), 1);
    }
  }
  if (!driver) ReportLoadError(path);
  return driver;
}

void TFOrvex::ReportLoadError(const AnsiString& path) {
  // While LoadConfiguration runs, the path is collected for its single message; at other times,
  // such as after "Add...", it is shown at once.
  if (loadErrors_ != nullptr)
    loadErrors_->push_back(ShownPath(path));
  else
    platform::ShowMessage("Error loading: " + ShownPath(path));
}

// Null for a null driver, a driver without a form, or a form that is not a layered window.
// RegisterDriver refuses such drivers, yet callers still test the result.
TZMLayeredWindow* TFOrvex::PanelWindow(TZMAbstractDriverDLL* driver) {
  return driver ? dynamic_cast<TZMLayeredWindow*>(driver->GetForm()) : nullptr;
}

// Returns the first contained object of that name. A null owner gives null, so RegisterDriver can
// call it even when no frame object was loaded.
TZMObject* TFOrvex::FindContainedObject(TZMObject* owner, const AnsiString& name) {
  if (!owner) return nullptr;
  auto* contained = owner->GetContainedObjectList();
  for (int i = 0; i < contained->Count(); ++i) {
    TZMObject* object = contained->Get(i);
    if (object && object->GetName() == name) return object;
  }
  return nullptr;
}

// Loads one driver and takes it into the list, the window group and the menu. False means that
// nothing was registered, and LoadConfiguration then keeps the module's sections for the next
// save. A driver added by hand comes with a null ini and module -1, so no parameters are read for
// it.
bool TFOrvex::RegisterDriver(AnsiString path, AnsiString name, TZMIniFile* ini, int module) {
  TZMAbstractDriverDLL* driver = LoadDriverLibrary(path);
  if (!driver) return false;
  TZMObject* device = driver->GetDevice();
  if (!device) {
    delete driver;  // not registered: nothing else would ever free it
    return false;
  }
  TZMLayeredWindow* panel = PanelWindow(driver);
  if (!panel) {
    // The shell can only host a driver whose panel is a window it can show and hide.
    ReportLoadError(path);
    delete driver;
    return false;
  }
  TZMObject* providerFD = FindContainedObject(frameObject_, "FD");
  TZMObject* deviceFD = FindContainedObject(device, "FD");
  // Links the driver's device to the shared frame object through their "FD" parts; when either is
  // missing, the driver is registered unconnected.
  if (providerFD && deviceFD) deviceFD->ConnectToObject(providerFD);
  if (name.empty()) name = driver->GetForm()->GetPanelName();
  driver->SetPath(path);
  driver->SetName(name);
  layered_.AddWindow(panel);
  drivers_.Add(driver);
  const std::string section = "Module" + std::to_string(module);
  // For module 3 this looks for "Module3-Driver"; without that section the driver and its panel
  // both keep their own defaults.
  if (ini && ini->SectionExists(section + "-Driver")) {
    driver->LoadParameters(section, ini);
    panel->LoadParameters(section + "Form", ini);
  }
  // Comes after the parameters are loaded, so the driver is switched on with its stored settings.
  // FormDestroy switches it off again before saving.
  driver->SetCE(true);
  // Placed after loading, so the stored position is the one wanted, and before Show, so the panel
  // does not jump on the screen.
  PlaceApart(panel);
  panel->Show();
  AddDriverMenuItems(-1);
  return true;
}

// Moves the panel only if another panel starts too close to it. With a step of 32, a panel wanted
// at 100,100 where another one already starts goes to 132,132, provided that place is free and
// inside the area.
void TFOrvex::PlaceApart(TZMLayeredWindow* panel) {
  std::vector<platform::POINT> taken;
  // The panel's own driver is already in the list, so it is skipped; otherwise the panel would
  // have to move away from itself.
  for (int i = 0; i < drivers_.Count(); ++i)
    if (TZMLayeredWindow* other = PanelWindow(drivers_.Get(i)); other && other != panel)
      taken.push_back(other->GetPosition());
  QRect screen(0, 0, 1024, 768);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->availableGeometry();
  // Taking half the panel's size off the right and bottom edges stops the cascade before more than
  // about half of a panel would hang off the screen.
  const platform::RECT area{screen.left(), screen.top(), screen.right() - panel->GetWidth() / 2,
                            screen.bottom() - panel->GetHeight() / 2};
  // A title bar's height and a little: every covered panel's title stays in view and reachable.
  constexpr int kCascadeStep = 32;
  const platform::POINT wanted = panel->GetPosition();
  const platform::POINT placed = driver_instances::Cascade(wanted, taken, kCascadeStep, area);
  if (placed.x != wanted.x || placed.y != wanted.y) panel->SetPosition(placed.x, placed.y);
}

// Counts the drivers of the same name in list order. With KTH9, another driver and KTH9 again, the
// last one gets place 2 of 2, and Label adds its description or "(2)". A driver's place can change
// when an earlier one of its name is removed.
std::string TFOrvex::InstanceLabel(TZMAbstractDriverDLL* driver) {
  const std::string name = driver->GetName();
  int place = 0, sameName = 0;
  for (int i = 0; i < drivers_.Count(); ++i) {
    TZMAbstractDriverDLL* d = drivers_.Get(i);
    if (d == nullptr || d->GetName() != name) continue;
    ++sameName;
    if (d == driver) place = sameName;
  }
  TZMLayeredWindow* panel = PanelWindow(driver);
  return driver_instances::Label(name, panel ? panel->GetDescription() : std::string(), place, sameName);
}

// Renames the entries of all drivers, since adding or removing one can change the label of another
// of the same name. The verb at the front is kept because it also holds the entry's state: "Show
// KTH9 form" becomes "Show KTH9 (2) form".
void TFOrvex::RefreshDriverCaptions() {
  for (int i = 0; menuRecords_ && i < menuRecords_->Count(); ++i) {
    NotifyEventData* record = menuRecords_->Get(i);
    // Records of removed drivers stay in the list with a null driver until the shell is destroyed.
    // Their item has left the menu, so it must not be used here.
    if (!record || !record->driver || !record->item) continue;
    std::string caption = record->item->Caption;
    if (auto amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
    const std::string label = InstanceLabel(record->driver);
    if (caption.compare(0, 7, "Remove ") == 0) {
      record->item->Caption = "Remove " + label;
    } else {
      // "Hide " or "Show ", and " form" once the entry has been used.
      const bool form = caption.size() > 5 && caption.compare(caption.size() - 5, 5, " form") == 0;
      record->item->Caption = caption.substr(0, 5) + label + (form ? " form" : "");
    }
  }
}

// The record belongs to menuRecords_ and is freed in the destructor, so the click handlers can
// hold a plain pointer to it.
NotifyEventData* TFOrvex::NewRecord(TMenuItem* item, int index, TZMAbstractDriverDLL* driver) {
  auto* record = new NotifyEventData{item, index, &drivers_, driver};
  menuRecords_->Add(record);
  return record;
}

// Adds "Hide", "Remove" and a line for one driver; -1 stands for the driver added last. An index
// outside the list adds nothing.
void TFOrvex::AddDriverMenuItems(int index) {
  if (index == -1) index = drivers_.Count() - 1;
  bool found = false;
  TZMAbstractDriverDLL* driver = drivers_.TryGet(index, found);
  if (!found || !driver) return;
  // The three entries share a group number that no other driver gets, and RemoveDriverClick uses
  // it to find them again.
  const int group = nextGroup_++;
  const std::string name = driver->GetName();

  auto* hide = new TMenuItem(driversMenuItem_, "Hide " + name);
  hide->GroupIndex = group;
  NotifyEventData* hideRecord = NewRecord(hide, index, driver);
  hide->OnClick = [this, hideRecord](TMenuItem*) { ToggleDriverFormClick(hideRecord); };
  // Count() - 1 is the place of "Add...", so each insert pushes it down: the submenu ends up as
  // Hide, Remove, line, "Add...".
  driversMenuItem_->Insert(driversMenuItem_->Count() - 1, hide);

  auto* remove = new TMenuItem(driversMenuItem_, "Remove " + name);
  remove->GroupIndex = group;
  NotifyEventData* removeRecord = NewRecord(remove, index, driver);
  remove->OnClick = [this, removeRecord](TMenuItem*) { RemoveDriverClick(removeRecord); };
  driversMenuItem_->Insert(driversMenuItem_->Count() - 1, remove);

  auto* line = new TMenuItem(driversMenuItem_, "-");
  line->GroupIndex = group;
  driversMenuItem_->Insert(driversMenuItem_->Count() - 1, line);
  RefreshDriverCaptions();
}

// The caption is the only record of what the next click does: "Hide KTH9" turns into "Show KTH9
// form", then into "Hide KTH9 form". Changing these words means changing RefreshDriverCaptions
// too.
void TFOrvex::ToggleDriverFormClick(NotifyEventData* data) {
  if (!data || !data->driver || !data->item) return;
  TZMLayeredWindow* panel = PanelWindow(data->driver);
  std::string caption = data->item->Caption;
  if (auto amp = caption.find('&'); amp != std::string::npos) caption.erase(amp, 1);
  const std::string name = InstanceLabel(data->driver);
  if (caption.compare(0, 4, "Show") == 0) {
    data->item->Caption = "Hide " + name + " form";
    if (panel) panel->Show();
  } else {
    data->item->Caption = "Show " + name + " form";
    if (panel) panel->Hide();
  }
}

void TFOrvex::RemoveDriverClick(NotifyEventData* data) {
  if (!data || !data->driver || !data->drivers || !data->item) return;
  TZMAbstractDriverDLL* driver = data->driver;
  const int answer = platform::MessageBox(Handle(), "Do you really want to remove " + InstanceLabel(driver) + " driver?",
                                          "Remove driver", platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return;
  // The position is looked up after the answer, because the index in the record dates from when
  // the entries were added and shifts once an earlier driver is removed.
  const int position = data->drivers->IndexOf(driver);
  if (position < 0) return;
  // The panel must leave the screen and the window group while the driver still exists, since it
  // is reached through the driver.
  if (TZMLayeredWindow* panel = PanelWindow(driver)) {
    panel->Hide();
    layered_.RemoveWindow(panel);
  }
  const int group = data->item->GroupIndex;
  TMenuItem* parent = data->item->Parent();
  data->drivers->Delete(position);
  delete driver;
  // Kept modules behind the removed driver now have one driver fewer before them. With place 2 and
  // position 0 the place becomes 1; with place 0 it stays.
  for (KeptModule& kept : kept_)
    if (kept.place > position) --kept.place;
  // Every record of this driver now points at nothing: its entries leave the menu below.
  for (int i = 0; i < menuRecords_->Count(); ++i)
    if (NotifyEventData* record = menuRecords_->Get(i); record && record->driver == driver) record->driver = nullptr;
  if (parent) {
    // Runs backwards so that a removal does not shift entries still to be checked, and starts at
    // Count() - 2 to pass over "Add...".
    for (int i = parent->Count() - 2; i >= 0; --i)
      if (parent->Items(i)->GroupIndex == group) parent->Remove(parent->Items(i));
  }
  RefreshDriverCaptions();
}

void TFOrvex::AddDriverMenuItemClick() {
  const std::string initial = platform::ExecutableDirectory() + "Modules/Drivers";
  // Several libraries at once, registered in the order the dialog gives them.
  for (const std::string& file : platform::OpenFilesDialog("Open", "Dynamic Link Library|*.so", initial))
    RegisterDriver(file, "", nullptr, -1);
}

void TFOrvex::ModulesMenuItemClick() {
  // The view exists only once a configuration file has been found; without one the entry does
  // nothing.
  if (modulesView_) modulesView_->ShowModal();
}

void TFOrvex::AboutMenuItemClick() {
  if (about_) about_->ShowModal();
}

void TFOrvex::CloseMenuItemClick() { RequestClose(); }

// Can be called before the event loop runs: the flag is set first, so the loading loop stops
// registering modules and the caller can see that the loop need not start. The timer lets the
// loops of the modal windows return before the check.
void TFOrvex::RequestClose() {
  closeRequested_ = true;
  EndModalWindows();
  QTimer::singleShot(0, this, [this] { EndMessageLoopWhenNoModal(); });
}

void TFOrvex::EndMessageLoopWhenNoModal() {
  // Ending the application ends every event loop at once: a modal window must have returned
  // first, or its caller would go on as if it had been answered.
  if (AnyModalWindowOpen()) {
    // A form may still be asking about unsaved work, so the check repeats every 100 ms until no
    // modal window is left.
    QTimer::singleShot(100, this, [this] { EndMessageLoopWhenNoModal(); });
    return;
  }
  // exit, not quit: quit asks every window to close, and a panel refuses (it minimises instead),
  // which would cancel the end of the program.
  QCoreApplication::exit(0);
}

// Registers modules 0 to count - 1 in file order, so their order in drivers_ matches the file. A
// module that fails, or comes after a close request, goes to kept_ together with the number of
// drivers loaded before it.
void TFOrvex::LoadConfiguration(const AnsiString& path) {
  const std::string file = platform::ToLinuxPath(path);
  if (!FileExists(file)) {
    platform::ShowMessage("File not exist: " + file);
    return;
  }
  configurationRead_ = true;
  auto* ini = new TZMIniFile(file);
  modulesView_ = new TZMModulesInformationForm();
  modulesView_->SetDriverList(&drivers_);
  const int count = ModuleCount(*ini);
  // The modules that do not load are told in one message, after the others have.
  std::vector<std::string> failed;
  loadErrors_ = &failed;
  for (int n = 0; n < count; ++n) {
    const std::string section = "Module" + std::to_string(n);
    if (!ini->SectionExists(section)) {
      ini->NoteProblem("section [" + section + "] is missing, so the modules from " + std::to_string(n) + " to " +
                       std::to_string(count - 1) + " are not loaded");
      break;
    }
    // The end of the session ends the start-up here; the modules not reached stay in the file.
    if (SessionEndWatch::Signalled() && !closeRequested_) RequestClose();
    const bool loaded = !closeRequested_ && RegisterDriver(ini->ReadString(section, "Path", ""),
                                                           ini->ReadString(section, "Name", ""), ini, n);
    if (!loaded) kept_.push_back(KeptModule::Read(*ini, n, drivers_.Count()));
  }
  // failed is a local variable, so the pointer must be cleared before it goes out of scope; from
  // then on errors are shown directly.
  loadErrors_ = nullptr;
  if (!failed.empty()) {
    std::string paths;
    for (const std::string& shown : failed) paths += (paths.empty() ? "" : ", ") + shown;
    platform::ShowMessage("Error loading: " + paths);
  }
  delete ini;  // tells what was wrong in the file, once
}

// Numbers drivers and kept modules in one sequence. If module 1 of 0 to 2 failed, it has place 1
// and is written between the two drivers, again as module 1. If driver 0 was then removed, it has
// place 0 and becomes module 0, with the remaining driver as module 1.
void TFOrvex::SaveConfiguration(const AnsiString& path) {
  auto* ini = new TZMIniFile(platform::ToLinuxPath(path));
  ini->WriteInteger("GlobalSettings", "ModulesCount", drivers_.Count() + static_cast<int>(kept_.size()));
  // The modules that were not loaded keep their places among the drivers.
  int number = 0;
  size_t nextKept = 0;
  auto writeKept = [&](int place) {
    // One pass is enough because kept_ is ordered by place: modules are appended while the driver
    // count grows, and the shift in RemoveDriverClick keeps that order.
    for (; nextKept < kept_.size() && kept_[nextKept].place <= place; ++nextKept) kept_[nextKept].Write(*ini, number++);
  };
  for (int n = 0; n < drivers_.Count(); ++n) {
    writeKept(n);
    TZMAbstractDriverDLL* driver = drivers_.Get(n);
    const std::string section = "Module" + std::to_string(number++);
    ini->WriteString(section, "Path", driver->GetPath());
    ini->WriteString(section, "Name", driver->GetName());
    driver->SaveParameters(section, ini);
    if (TZMLayeredWindow* panel = PanelWindow(driver)) panel->SaveParameters(section + "Form", ini);
  }
  // Writes the modules whose place lies behind the last driver.
  writeKept(INT_MAX);
  delete ini;
}

void TFOrvex::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // The view was given a pointer to drivers_, so it goes before the list is emptied.
  delete modulesView_;
  modulesView_ = nullptr;
  for (int i = 0; i < drivers_.Count(); ++i) drivers_.Get(i)->SetCE(false);
  // A file that was never read (no frame provider) keeps its module list rather than losing it.
  if (configurationRead_ || !FileExists(platform::ToLinuxPath(kConfigurationPath)))
    SaveConfiguration(kConfigurationPath);
  for (int i = 0; i < drivers_.Count(); ++i) {
    TZMLayeredWindow* panel = PanelWindow(drivers_.Get(i));
    if (panel && platform::IsWindowVisible(panel->GetHandle())) panel->Hide();
  }
  // From last to first, so deleting an entry moves none of those still to come. The panel leaves
  // the window group before its driver is deleted.
  for (int i = drivers_.Count() - 1; i >= 0; --i) {
    TZMAbstractDriverDLL* driver = drivers_.Get(i);
    if (TZMLayeredWindow* panel = PanelWindow(driver)) layered_.RemoveWindow(panel);
    delete driver;
    drivers_.Delete(i);
  }
  // Deleted after the drivers, because their devices may be connected to its "FD" part.
  delete frameObject_;
  frameObject_ = nullptr;
}
