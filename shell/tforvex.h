#pragma once
// The shell's hidden main form: loads the frame provider and the drivers listed in Orvex.ini,
// offers them in the tray menu, and switches them off, saves and deletes them at exit.
#include <memory>
#include <string>
#include <vector>

#include "framework/tzmlist.h"
#include "panels/tzmlayeredapplication.h"
#include "platform/vcl_form.h"
#include "shell/kept_module.h"
#include "shell/notifyeventdata.h"
#include "shell/tmenuitem.h"

class QMenu;
class QWidget;
class TFOrvexAbout;
class TZMAbstractDriverDLL;
class TZMIniFile;
class TZMLayeredWindow;
class TZMModulesInformationForm;
class TZMObject;
class TZMTrayIcon;

class TFOrvex : public platform::VclForm {
 public:
  static constexpr const char* kFrameProviderPath = ".\\dll\\objects\\Vorlet.dll";
  static constexpr const char* kConfigurationPath = ".\\Orvex.ini";
  // The most modules Orvex.ini may list; a larger "ModulesCount" is told and cut to it.
  static constexpr int kMaxModules = 64;

  // Creation loads everything (FormCreate); destruction switches off, saves and deletes (FormDestroy).
  TFOrvex();
  ~TFOrvex() override;

  void FormCreate();
  void FormDestroy();

  TZMObject* LoadFrameObject(const AnsiString& path);
  TZMAbstractDriverDLL* LoadDriverLibrary(const AnsiString& path);
  // Whether the driver was loaded and registered.
  bool RegisterDriver(AnsiString path, AnsiString name, TZMIniFile* ini, int module);
  // "Error loading: <path>", or, while the configuration's modules load, kept for one message.
  void ReportLoadError(const AnsiString& path);
  void AddDriverMenuItems(int index);
  static TZMObject* FindContainedObject(TZMObject* owner, const AnsiString& name);
  void LoadConfiguration(const AnsiString& path);
  void SaveConfiguration(const AnsiString& path);

  void AddDriverMenuItemClick();
  void ModulesMenuItemClick();
  void AboutMenuItemClick();
  void CloseMenuItemClick();
  // Ends the program in order (menu "Close", the session ending): open modal windows are asked to
  // end, then the message loop ends; a request made before the loop runs keeps it from starting.
  void RequestClose();
  bool CloseRequested() const { return closeRequested_; }
  void ToggleDriverFormClick(NotifyEventData* data);
  void RemoveDriverClick(NotifyEventData* data);

  void SetAboutBox(TFOrvexAbout* about) { about_ = about; }

  // The menu as the user meets it (a tray icon's menu, or the stand-in window without a tray).
  TMenuItem* PopupMenu() { return &popupMenu_; }
  TMenuItem* DriversMenuItem() { return driversMenuItem_; }
  TMenuItem* AddDriverMenuItem() { return addDriverMenuItem_; }
  TZMList<TZMAbstractDriverDLL*>* Drivers() { return &drivers_; }
  // The modules of Orvex.ini that were not loaded; they are written back at exit as they were.
  int KeptModuleCount() const { return static_cast<int>(kept_.size()); }
  TZMObject* FrameObject() const { return frameObject_; }
  TZMModulesInformationForm* ModulesView() const { return modulesView_; }
  TZMTrayIcon* TrayIcon() const { return trayIcon_.get(); }
  // The small window that offers the menu where the desktop has no tray (null while a tray serves).
  QWidget* MenuWindow() const { return menuWindow_; }
  // Fills a Qt menu from a menu entry (rebuilt each time the menu opens).
  static void FillQMenu(QMenu* menu, TMenuItem* item);

  void Dispatch(platform::TMessage& message) override;

 private:
  static TZMLayeredWindow* PanelWindow(TZMAbstractDriverDLL* driver);
  void BuildMenu();
  void ShowTrayOrMenuWindow();
  void PopupTrayMenu();
  NotifyEventData* NewRecord(TMenuItem* item, int index, TZMAbstractDriverDLL* driver);
  // The text naming this driver in the menu and the remove prompt: its name while it is the only
  // one of that name.
  std::string InstanceLabel(TZMAbstractDriverDLL* driver);
  // Every driver entry names its instance again (after a driver came or went).
  void RefreshDriverCaptions();
  // A panel that would open on another's place moves down and right of it.
  void PlaceApart(TZMLayeredWindow* panel);
  void EndMessageLoopWhenNoModal();

  TZMObject* frameObject_ = nullptr;  // owned copy
  AnsiString startDirectory_;
  TZMList<TZMAbstractDriverDLL*> drivers_;
  std::vector<KeptModule> kept_;  // in the file's order
  std::vector<std::string>* loadErrors_ = nullptr;  // while the configuration's modules load
  TZMModulesInformationForm* modulesView_ = nullptr;
  TZMList<NotifyEventData*>* menuRecords_ = nullptr;
  bool configurationRead_ = false;
  bool destroyed_ = false;
  bool closeRequested_ = false;
  int nextGroup_ = 1;

  TZMLayeredApplication layered_;
  TFOrvexAbout* about_ = nullptr;  // owned by the application
  TMenuItem popupMenu_;
  TMenuItem* driversMenuItem_ = nullptr;
  TMenuItem* addDriverMenuItem_ = nullptr;
  std::unique_ptr<TZMTrayIcon> trayIcon_;
  QWidget* menuWindow_ = nullptr;
  QMenu* trayMenu_ = nullptr;
};
