#pragma once
// The base of every device panel: a skinned layered window that shows a device's live state
// (communication, error and warning, program lamp, recording, remote-control lamp) and lets the
// user run programs, record measurements and ask for mastership. Its named signals and slots
// live in its form object, where drivers find them by name.
//
// ReceiveMeasureData, ReceiveChannelsInfo and ReceiveStatus run on the device thread: they only
// store plain fields, write the recording, supervise programs and invalidate (posted). Painting,
// mouse, menus and dialogs run on the GUI thread.
#include <QImage>
#include <QRectF>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "device/tzmacquisitor20channelsinfo.h"
#include "device/tzmdriverpanel.h"
#include "framework/tabstractform.h"
#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "framework/zelmar_critical_section.h"
#include "framework/zelmar_list.h"
#include "panels/tzmconfig.h"
#include "panels/tzmlayeredwindow.h"
#include "panels/tzmpanelprograms.h"
#include "panels/tzmpanelrecorder.h"
#include "panels/tzmpopupmenu.h"
#include "panels/tzmremotecontrolstate.h"

class TZMSplashScreen;
class TZMEditForm;
class TZMTrayIcon;
class TManageConfigurationForm;

class TZMAbstractLayeredDeviceForm : public TZMLayeredWindow, public TZMDriverPanel {
 public:
  using TZMConfig = ::TZMConfig;
  using TZMConfigSignal = ::TZMConfigSignal;
  using TZMConfigRange = ::TZMConfigRange;

  // Timer ids of the panel's window.
  static constexpr int kBlinkTimer = 1;
  static constexpr int kHintTimer = 2;
  static constexpr int kHintDelayMs = 700;

  TZMAbstractLayeredDeviceForm(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered);
  ~TZMAbstractLayeredDeviceForm() override;

  // ---- virtual operations of the layered window ----
  void Paint() override;
  void Show() override;
  void Hide() override;
  void SetName(AnsiString name) override;
  int WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void MouseUp(int button, int shift, int x, int y) override;
  void MouseDown(int button, int shift, int x, int y) override;
  void MouseMove(int button, int shift, int x, int y) override;
  // The second press of a quick pair: a press like any other for the buttons.
  void DblClick(int button, int shift, int x, int y) override;
  void MouseLeave() override;
  int CloseQuery() override;
  void Timer(int timerId) override;
  void LoadParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  void SaveParameters(AnsiString section, TZMAbstractIniFile* ini) override;
  // ---- new virtual operations ----
  virtual void ReceiveMeasureData(TZMList<int64_t*>* values);
  virtual void ReceiveChannelsInfo(TZMList<TZMAcquisitor20ChannelsInfo*>* channels);
  virtual void ShowPopupMenu();
  virtual void Minimize();
  virtual void ReceiveStatus(uint64_t status);

  // ---- what the driver container uses ----
  AnsiString GetPanelName() override { return GetName(); }
  void SetPanelName(AnsiString name) override { SetName(std::move(name)); }
  TZMObject* GetFormObject() override { return formObject_; }
  void AddForm(TAbstractForm* form) override;
  void ClosePanelWindow() override;

  void AddConfigSignal(TZMSignal* signal, const char* valueNames) { programs_.AddConfigSignal(signal, valueNames); }
  void SetStatusBarTop(double y);
  void SetVersion(AnsiString version);
  // The hint appears after 700 ms at (x, y); repeated calls move it without restarting the delay.
  void ShowHint(AnsiString text, int x, int y);
  void HideHint();

  // Programs (the slots' callbacks and the buttons).
  void RunProgram(AnsiString panelName, AnsiString programName) { programs_.RunProgram(panelName, programName); }
  void StartStopProgram();
  void ClearPrograms() { programs_.ClearPrograms(); }
  void EditPrograms();
  // The program editor the program button and the program list open: given the index of the
  // program to show (-1 none), it returns the edited program list (null: nothing changed).
  using ProgramEditor = std::function<TZMList<TZMConfig*>*(int index)>;
  void SetProgramEditor(ProgramEditor editor);
  TManageConfigurationForm* GetProgramListForm() { return programListForm_.get(); }
  // The slots the program editor reads the channel descriptors and current values from.
  TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* GetChannelInfoSlot() { return ChannelInfoSlot; }
  TZMSlot1<TZMList<int64_t*>*>* GetMeasureDataListSlot() { return MeasureDataListSlot; }
  // Recording (the record button).
  void ToggleRecording();
  void OpenRecordFolder();
  // Remote control.
  void SetRemoteControlState(int flags) { remote_.SetRemoteControlState(flags); }
  void RequestRemoteControl(int n) { remote_.RequestRemoteControl(n); }
  void ShowMasterRefusal(int flags);
  void AttachMode(int mode);

  // ---- state, for derived panels and tests ----
  TZMPanelPrograms& Programs() { return programs_; }
  TZMPanelRecorder& Recorder() { return recorder_; }
  TZMRemoteControlState& RemoteControl() { return remote_; }
  TZMList<TZMAcquisitor20ChannelsInfo*>* GetChannelList() { return &channels_; }
  TZMTrayIcon* GetTrayIcon() { return trayIcon_.get(); }
  TZMSplashScreen* GetAboutWindow() { return about_.get(); }
  TZMEditForm* GetEditForm() { return editForm_.get(); }
  bool GetNoCommunication() const { return noCommunication_; }
  int GetCommunicationErrorCount() const { return errorCount_; }
  bool GetErrorFlag() const { return errorFlag_; }
  bool GetWarningFlag() const { return warningFlag_; }
  bool GetBlinkPhase() const { return blink_; }
  bool GetExitEntry() const { return exitEntry_; }
  int GetStatusBarTop() const { return statusBarTop_; }
  bool IsHintVisible();
  AnsiString GetHintText();
  QRectF GetTitleArea() const { return titleArea_; }
  QRectF GetStartStopArea() const { return startStopArea_; }
  QRectF GetProgramButtonArea() const { return programArea_; }
  // What an entry of a menu does, fixed when the menu is built: a program or a form by index,
  // "Manage Programs...", "About" or "Exit".
  struct MenuChoice {
    enum Kind { kNone, kProgram, kManage, kForm, kAbout, kExit } kind = kNone;
    int index = 0;
  };
  // The menus as they would be shown (for the tray icon and tests); choices, when given, gets
  // what each entry identifier stands for.
  TZMPopupMenu BuildPopupMenu(int* programCount, int* formBase, std::vector<MenuChoice>* choices = nullptr);
  TZMPopupMenu BuildTrayMenu(std::vector<MenuChoice>* choices = nullptr);

  template <class T>
  T* Named(const char* name);

 protected:
  TZMSignal2<AnsiString, unsigned char>* ConfigTrigger = nullptr;
  TZMSignal2<AnsiString, int>* LogMessage = nullptr;
  TZMSignal2<AnsiString, TZMList<AnsiString>*>* ConfigList = nullptr;
  TZMSignal1<bool>* ProjectFileChanged = nullptr;
  TZMSignal1<bool>* ProcessRun = nullptr;
  TZMSignal1<int>* SetRemoteControl = nullptr;
  TZMSignal* UnitConverter = nullptr;
  TZMSlot1<int>* StateRemoteControlSlot = nullptr;
  TZMSlot1<int>* AttachModeSlot = nullptr;
  TZMSlot1<TZMList<int64_t*>*>* MeasureDataListSlot = nullptr;
  TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>* ChannelInfoSlot = nullptr;
  TZMSlot2<AnsiString, AnsiString>* SetProcessAndRunSlot = nullptr;
  TZMSlot* ClearConfigsSlot = nullptr;

  // Deletes the form object with the named signals and slots (the base's and a derived panel's),
  // which disconnects them from the device. A derived panel calls it first in its destructor, so
  // no delivery reaches its members while they go; the base's destructor calls it again.
  void DeleteNamedObjects();

 private:
  template <class T>
  T* Adopt(T* object, const char* name);
  void ShowTrayMenu();
  void RunForm(TAbstractForm* form);
  void DrawImage(QPainter& painter, const QImage* image, int x, int y);
  QImage* Skin(const char* name);
  void FadeStep(int alpha, int dy);
  std::vector<AnsiString> ChannelNames();

  TZMObject* formObject_ = nullptr;
  std::unique_ptr<TZMSplashScreen> about_;
  std::unique_ptr<TZMEditForm> editForm_;
  std::unique_ptr<TZMTrayIcon> trayIcon_;
  std::unique_ptr<TManageConfigurationForm> programListForm_;
  ProgramEditor editor_;
  bool exitEntry_ = true;
  bool layeredPanel_;
  Zelmar::List<TAbstractForm*> forms_;
  TZMList<TZMAcquisitor20ChannelsInfo*> channels_;
  std::atomic<bool> noCommunication_{true};
  std::atomic<int> errorCount_{0};
  std::atomic<bool> errorFlag_{false};
  std::atomic<bool> warningFlag_{false};
  bool blink_ = false;
  AnsiString version_;
  Zelmar::CriticalSection formLock_;
  int statusBarTop_ = 0;

  TZMPanelPrograms programs_;
  TZMPanelRecorder recorder_;
  TZMRemoteControlState remote_;

  struct SkinImage {
    const char* name;
    std::unique_ptr<QImage> image;
  };
  std::vector<SkinImage> skins_;

  QRectF titleArea_{48.0, 3.0, 115.0, 18.0};
  QRectF minimiseArea_{203, 0, 10, 10};
  QRectF recordArea_{175, 4, 18, 12};
  QRectF remoteArea_{155, 4, 18, 12};
  QRectF startStopArea_{0, 0, 0, 0};
  QRectF programArea_{0, 0, 0, 0};
  bool hoverTitle_ = false;
  bool hoverMinimise_ = false;
  bool hoverRecord_ = false;
  bool hoverRemote_ = false;
  bool hoverStartStop_ = false;
  bool hoverProgram_ = false;
  enum class PanelButton { kNone, kMinimise, kRecord, kRemote, kStartStop, kProgram };
  PanelButton ButtonAt(int x, int y) const;
  PanelButton pressedButton_ = PanelButton::kNone;
  bool dragging_ = false;
  bool moved_ = false;
  int pressX_ = 0;
  int pressY_ = 0;

  AnsiString hintText_;
  int hintX_ = 0;
  int hintY_ = 0;
  bool hintVisible_ = false;
  bool hintTimerRunning_ = false;
};

template <class T>
T* TZMAbstractLayeredDeviceForm::Named(const char* name) {
  if (formObject_ == nullptr) return nullptr;  // deleted with the panel
  TZMSet<TZMObject*>* contained = formObject_->GetContainedObjectList();
  TZMRWSync::ReadScope hold(contained);
  for (int i = 0; i < contained->Count(); ++i) {
    TZMObject* object = contained->Get(i);
    if (object != nullptr && object->GetName() == name) return dynamic_cast<T*>(object);
  }
  return nullptr;
}

// Build identification.
AnsiString GetBuildHashCode();
AnsiString GetBuildRepository();
AnsiString GetBuildVersion();
