/*
 * Draws a device panel into a back buffer and ties its buttons and menus to the device. The
 * constructor creates named signals and slots: values, channel descriptions and run requests come
 * in through the slots and go to the recorder, the program supervisor or plain flags, which Paint
 * turns into lamps and marks. A click counts when press and release meet the same button, and it
 * then starts a program, records, edits or minimises. Hint fields are shared under formLock_, the
 * channel list under its own read/write lock. Signals must exist before programs_ and remote_
 * receive them, and the named objects are deleted before the rest.
 */
#include "panels/tzmabstractlayereddeviceform.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "device/build_identity.h"
#include "panels/programeditorhook.h"
#include "panels/tmanageconfigurationform.h"
#include "panels/tzmdrawing.h"
#include "panels/tzmeditform.h"
#include "panels/tzmlayeredapplication.h"
#include "panels/tzmsplashscreen.h"
#include "panels/tzmtrayicon.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/win_window.h"

using namespace platform;

namespace {

// Each name is both the resource to load and the key that Skin() looks up. A key used in Paint but
// absent here gives null and draws nothing, so a misspelt name shows up as a missing picture, not
// as an error.
constexpr const char* kSkinNames[] = {"Label",
                                      "SmallLogo",
                                      "LabelGray",
                                      "LabelRed",
                                      "LabelOrange",
                                      "LabelGreen",
                                      "LabelPlayMouseOver",
                                      "LabelSaveMouseOver",
                                      "StartSmall",
                                      "StopSmall",
                                      "noConnection",
                                      "CloseOff",
                                      "CloseOn",
                                      "Error",
                                      "Warning",
                                      "RecOff",
                                      "RecOn",
                                      "RemDisable",
                                      "RemOn",
                                      "RemOff"};

// Rectangles contain x <= px < x + width and y <= py < y + height.
bool Contains(const QRectF& r, int x, int y) {
  // The right and bottom edges are excluded, so touching areas never share a pixel: an area at x
  // 22 with width 20 holds 22 to 41, and 42 is already outside.
  return r.x() <= x && x < r.x() + r.width() && r.y() <= y && y < r.y() + r.height();
}

AnsiString ExecutablePath() {
  char buffer[256] = {};
  // readlink writes no terminating zero, so the string is built from the returned count. A failed
  // call gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, 255);
  return n > 0 ? AnsiString(buffer, static_cast<size_t>(n)) : AnsiString{};
}

}  // namespace

AnsiString GetBuildHashCode() { return BuildCommitHash(); }

AnsiString GetBuildRepository() { return BuildRepository(); }

AnsiString GetBuildVersion() { return "Kestrix 4.2"; }

// Names a new signal or slot and ties it to formObject_, then returns the same pointer with its
// concrete type, so creating and storing it fit in one statement. formObject_ must already exist.
template <class T>
T* TZMAbstractLayeredDeviceForm::Adopt(T* object, const char* name) {
  object->SetName(name);
  object->AddOwnerObject(formObject_);
  return object;
}

TZMAbstractLayeredDeviceForm::TZMAbstractLayeredDeviceForm(HINSTANCE instance, const char* name, const char* iconFile,
                                                           HWND parent, bool layered)
    : TZMLayeredWindow(instance, name, iconFile, parent, layered), layeredPanel_(layered) {
  const AnsiString panelName = name ? name : "";
  // The base version is called by name because this class's own SetName also emits ConfigList,
  // which is created further down. A null name has been turned into an empty one by now.
  TZMLayeredWindow::SetName(panelName);
  formObject_ = new TZMObject();
  formObject_->SetName(panelName);
  programs_.SetPanelName(panelName);

  for (const char* skin : kSkinNames)
    skins_.push_back({skin, std::unique_ptr<QImage>(LoadImageFromResource(skin, panelName.c_str(), instance))});

  StateRemoteControlSlot = Adopt(new TZMSlot1<int>(), "StateRemoteControl");
  StateRemoteControlSlot->SetCallback(&TZMAbstractLayeredDeviceForm::SetRemoteControlState, this);
  SetRemoteControl = Adopt(new TZMSignal1<int>(), "SetRemoteControl");
  ConfigList = Adopt(new TZMSignal2<AnsiString, TZMList<AnsiString>*>(), "ConfigList");
  ConfigTrigger = Adopt(new TZMSignal2<AnsiString, unsigned char>(), "ConfigTrigger");
  LogMessage = Adopt(new TZMSignal2<AnsiString, int>(), "LogMessage");
  AttachModeSlot = Adopt(new TZMSlot1<int>(), "SlotDLLAttachMode");
  AttachModeSlot->SetCallback(&TZMAbstractLayeredDeviceForm::AttachMode, this);
  MeasureDataListSlot = Adopt(new TZMSlot1<TZMList<int64_t*>*>(), "MeasureDataList");
  MeasureDataListSlot->SetCallback(&TZMAbstractLayeredDeviceForm::ReceiveMeasureData, this);
  ChannelInfoSlot = Adopt(new TZMSlot1<TZMList<TZMAcquisitor20ChannelsInfo*>*>(), "ChannelInfoSlot");
  ChannelInfoSlot->SetCallback(&TZMAbstractLayeredDeviceForm::ReceiveChannelsInfo, this);
  SetProcessAndRunSlot = Adopt(new TZMSlot2<AnsiString, AnsiString>(), "SetProcessAndRun");
  SetProcessAndRunSlot->SetCallback(&TZMAbstractLayeredDeviceForm::RunProgram, this);
  ProjectFileChanged = Adopt(new TZMSignal1<bool>(), "ProjectFileChanged");
  ProcessRun = Adopt(new TZMSignal1<bool>(), "ProcessRun");
  UnitConverter = Adopt(new TZMSignal(), "UnitConverter");
  ClearConfigsSlot = Adopt(new TZMSlot(), "ClearConfigs");
  ClearConfigsSlot->SetCallback(&TZMAbstractLayeredDeviceForm::ClearPrograms, this);
  SetRemoteControl->Emit(0);
  ProcessRun->Emit(false);

  // The program set and the remote control keep working through the signals created above, so this
  // hand-over has to follow their creation. The four outputs are matched by position: trigger,
  // log, name list, run state.
  programs_.SetOutputs({ConfigTrigger, LogMessage, ConfigList, ProcessRun});
  remote_.SetRequestSignal(SetRemoteControl);

  programListForm_ = std::make_unique<TManageConfigurationForm>();
  // The two connections run in opposite directions: a change made in the list form is passed on
  // through the panel's ProjectFileChanged, while the panel's ProcessRun tells the list form
  // whether a program runs.
  programListForm_->ProjectFileChangedSignal()->ConnectToObject(ProjectFileChanged);
  ProcessRun->ConnectToObject(programListForm_->ProcessRunSlot());
  // The program button and the list form open the "Manage Programs" editor.
  InstallProgramEditor(this);

  StartTimer(1000);

  about_ = std::make_unique<TZMSplashScreen>(instance, "About", "", "SplashScreen", nullptr, true);
  about_->SetOwnerWindow(this);
  // SetVersion draws into the About window, so it has to come after that window is created;
  // earlier it would just store the text.
  SetVersion(GetBuildVersion());
  editForm_ = std::make_unique<TZMEditForm>(instance, (panelName + "Edit").c_str(), "", this, true);

  remote_.SetRemoteControlState(44);
  // A first pass without values: the recorder and the supervisor are called with null, and no
  // repaint is requested.
  ReceiveMeasureData(nullptr);
}

void TZMAbstractLayeredDeviceForm::DeleteNamedObjects() {
  delete formObject_;
  formObject_ = nullptr;
}

TZMAbstractLayeredDeviceForm::~TZMAbstractLayeredDeviceForm() {
  // The named objects go first, so no device emit reaches a panel being taken apart.
  DeleteNamedObjects();
  if (GetHandle() != nullptr) KillTimer(GetHandle(), kHintTimer);
  programs_.ClearPrograms();
  channels_.FreeAll();
  recorder_.Stop();
  // The edit and About windows were given this panel as owner and the tray icon's handlers capture
  // it, so they are destroyed here, while the panel's members still exist.
  editForm_.reset();
  about_.reset();
  trayIcon_.reset();
  programListForm_.reset();
}

// The result stays owned by skins_ and must not be deleted. Null means either an unknown name or a
// picture that failed to load, so callers that read its size test it first.
QImage* TZMAbstractLayeredDeviceForm::Skin(const char* name) {
  for (SkinImage& s : skins_)
    if (std::string_view(s.name) == name) return s.image.get();
  return nullptr;
}

void TZMAbstractLayeredDeviceForm::DrawImage(QPainter& painter, const QImage* image, int x, int y) {
  // A skin that failed to load is drawn as nothing.
  if (image != nullptr) painter.drawImage(x, y, *image);
}

// ---- device thread ----

void TZMAbstractLayeredDeviceForm::ReceiveMeasureData(TZMList<int64_t*>* values) {
  // The row is handed to the recorder before the supervisor sees the values, so writing it does
  // not wait for what a program does with them. A null list still reaches both but causes no
  // repaint.
  recorder_.WriteLine(values);
  programs_.Supervise(values);
  if (values != nullptr) Invalidate();
}

// Copies the incoming descriptions into objects the panel owns, under the write lock, so
// ChannelNames never reads a half-updated list. The list is first brought to the incoming length:
// with 20 held and 16 arriving, the last four are deleted; a null list counts as length 0 and
// empties it.
void TZMAbstractLayeredDeviceForm::ReceiveChannelsInfo(TZMList<TZMAcquisitor20ChannelsInfo*>* channels) {
  TZMRWSync::WriteScope hold(&channels_);
  const int wanted = channels != nullptr ? channels->Count() : 0;
  while (channels_.Count() < wanted) channels_.Add(new TZMAcquisitor20ChannelsInfo());
  while (channels_.Count() > wanted) {
    // The object is deleted while its index is still valid; DeleteLast then drops the cell that
    // pointed to it. Swapping the two would delete the wrong channel.
    delete channels_.Get(channels_.Count() - 1);
    channels_.DeleteLast();
  }
  for (int i = 0; i < wanted; ++i) {
    TZMAcquisitor20ChannelsInfo* from = channels->Get(i);
    TZMAcquisitor20ChannelsInfo* to = channels_.Get(i);
    // A null entry is skipped without shifting the others, so index i here keeps matching index i
    // of the incoming list, and the older description at that place stays.
    if (from == nullptr || to == nullptr) continue;
    to->SetName(from->GetName());
    to->SetUnits(from->GetUnits());
    to->SetDescription(from->GetDescription());
    to->SetDataType(from->GetDataType());
    to->SetColor(from->GetColor());
    to->SetChartLineSize(from->GetChartLineSize());
  }
}

// Decodes the status word bit by bit: 0x1 is lost communication, 0x8 an error, 0x10 a warning. For
// example 0x18 ends an outage and sets both the error and the warning flag, of which Paint then
// shows the error.
void TZMAbstractLayeredDeviceForm::ReceiveStatus(uint64_t status) {
  if (status & 0x1) {
    noCommunication_ = true;
    programs_.SetNoCommunication(true);
    const int count = ++errorCount_;
    // A running program is told of each failing word from the first one on; the count of three
    // below delays nothing but the log entry.
    if (programs_.IsRunning()) programs_.CommunicationFailed();
    // Once per outage, on the third consecutive failing word.
    if (count == 3) LogMessage->Emit(GetName() + ": No communication", 0);
  } else {
    noCommunication_ = false;
    programs_.SetNoCommunication(false);
    // One good word restarts the count: two failures, a good word and two more failures log
    // nothing, while a fourth failure in a row gives 4 and does not log again.
    errorCount_ = 0;
  }
  errorFlag_ = (status & 0x8) != 0;
  warningFlag_ = (status & 0x10) != 0;
  Invalidate();
}

// Returns copies made under the read lock, so the caller can use the names after the lock is
// released, even if the device sends new descriptions meanwhile.
std::vector<AnsiString> TZMAbstractLayeredDeviceForm::ChannelNames() {
  std::vector<AnsiString> names;
  TZMRWSync::ReadScope hold(&channels_);
  for (int i = 0; i < channels_.Count(); ++i)
    if (TZMAcquisitor20ChannelsInfo* c = channels_.Get(i)) names.push_back(c->GetName());
  return names;
}

// ---- settings ----

void TZMAbstractLayeredDeviceForm::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  programs_.LoadParameters(section, ini);
  TZMLayeredWindow::LoadParameters(section, ini);
}

void TZMAbstractLayeredDeviceForm::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (ini == nullptr) return;
  programs_.SaveParameters(section, ini);
  TZMLayeredWindow::SaveParameters(section, ini);
}

void TZMAbstractLayeredDeviceForm::SetName(AnsiString name) {
  if (trayIcon_) trayIcon_->SetTip(name.c_str());
  TZMLayeredWindow::SetName(name);
  // The program set learns the new panel name before the name list is emitted, so receivers of
  // ConfigList get the list after the rename.
  programs_.SetPanelName(name);
  ConfigList->Emit(name, programs_.GetNameList());
}

// A null form is a valid entry: both menus show it as a separator line. It still takes a position,
// because menu choices refer to forms by their index in this list.
void TZMAbstractLayeredDeviceForm::AddForm(TAbstractForm* form) { forms_.PushBack(form); }

// Hides the window at once, without the fading and sliding of Hide(), and leaves a window that is
// already hidden alone.
void TZMAbstractLayeredDeviceForm::ClosePanelWindow() {
  if (GetHandle() != nullptr && IsWindowVisible(GetHandle())) ShowWindow(GetHandle(), SW_HIDE);
}

// Moves the two click areas together with the status bar that Paint draws from the same value. The
// fraction is cut off: y = 100.7 gives 100, so start/stop covers x 22 to 41 and the program button
// x 172 to 198, both over y 108 to 122.
void TZMAbstractLayeredDeviceForm::SetStatusBarTop(double y) {
  statusBarTop_ = static_cast<int>(y);
  startStopArea_ = QRectF(22, statusBarTop_ + 8, 20, 15);
  programArea_ = QRectF(172, statusBarTop_ + 8, 27, 15);
}

void TZMAbstractLayeredDeviceForm::SetVersion(AnsiString version) {
  version_ = std::move(version);
  if (about_) {
    about_->DrawString("Ver:" + version_, 109, 149, 2.5);
    about_->DrawString("Support: the laboratory's instrument service", 109, 163, 2.0);
  }
}

void TZMAbstractLayeredDeviceForm::AttachMode(int mode) {
  // 0x10000 asks for the tray icon and 0x20000 for its Exit entry, so 0x30000 gives both. With
  // 0x20000 alone the method returns here and the Exit setting stays as it was.
  if (!layeredPanel_ || !(mode & 0x10000)) return;
  // A panel has at most one tray icon: a second attach only changes the Exit entry.
  if (!trayIcon_) {
    trayIcon_ = std::make_unique<TZMTrayIcon>(GetHandle());
    trayIcon_->SetIcon(ExecutablePath().c_str());
    trayIcon_->SetTip(GetName().c_str());
    // The handlers capture the panel by pointer. That holds because the panel owns the icon and
    // destroys it in its own destructor.
    trayIcon_->SetOnDblClick([this](unsigned, unsigned) {
      if (IsWindowVisible(GetHandle())) {
        Hide();
      } else {
        Show();
      }
    });
    trayIcon_->SetOnRightUp([this](unsigned, unsigned) { ShowTrayMenu(); });
  }
  exitEntry_ = (mode & 0x20000) != 0;
}

// ---- window ----

int TZMAbstractLayeredDeviceForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The tray icon sees the message first, but its result is not used: the base window procedure
  // handles the same message in either case.
  if (hwnd != nullptr && hwnd == GetHandle() && trayIcon_) trayIcon_->HandleMessage(hwnd, message, wParam, lParam);
  return TZMLayeredWindow::WindowProc(hwnd, message, wParam, lParam);
}

// A close request minimises the window instead of destroying it, so the panel and its device
// connections live on.
int TZMAbstractLayeredDeviceForm::CloseQuery() {
  ShowWindow(GetHandle(), SW_MINIMIZE);
  return -1;
}

void TZMAbstractLayeredDeviceForm::Timer(int timerId) {
  if (timerId == kBlinkTimer) {
    blink_ = !blink_;
    // The phase flips on each tick, but a repaint is requested just in these states, so an idle
    // panel is not redrawn by the timer.
    if (noCommunication_ || errorFlag_ || warningFlag_ || recorder_.IsRecording()) Invalidate();
  } else if (timerId == kHintTimer) {
    {
      // The inner block releases the lock before the repaint is requested, since Paint takes
      // formLock_ itself to copy the hint.
      Zelmar::CriticalSection::Scope hold(&formLock_, 1);
      hintVisible_ = true;
    }
    Invalidate();
  }
}

void TZMAbstractLayeredDeviceForm::ShowHint(AnsiString text, int x, int y) {
  Zelmar::CriticalSection::Scope hold(&formLock_, 1);
  // The delay runs from the first call: further calls while the timer runs replace text and
  // position without restarting it, so a moving pointer does not keep postponing the hint. The
  // timer goes on ticking, setting the same flag again, until HideHint stops it.
  if (!hintTimerRunning_) {
    SetTimer(GetHandle(), kHintTimer, kHintDelayMs);
    hintTimerRunning_ = true;
  }
  hintText_ = std::move(text);
  hintX_ = x;
  hintY_ = y;
}

// Stopping the timer also resets hintTimerRunning_, without which the next ShowHint would start no
// delay and its hint would never appear. The old text is kept; it is just no longer drawn.
void TZMAbstractLayeredDeviceForm::HideHint() {
  {
    Zelmar::CriticalSection::Scope hold(&formLock_, 1);
    hintVisible_ = false;
    if (hintTimerRunning_) {
      KillTimer(GetHandle(), kHintTimer);
      hintTimerRunning_ = false;
    }
  }
  Invalidate();
}

bool TZMAbstractLayeredDeviceForm::IsHintVisible() {
  Zelmar::CriticalSection::Scope hold(&formLock_, 1);
  return hintVisible_;
}

AnsiString TZMAbstractLayeredDeviceForm::GetHintText() {
  Zelmar::CriticalSection::Scope hold(&formLock_, 1);
  return hintText_;
}

// Builds the picture from back to front: background, program lamp with the active name, hover
// marks, warnings and finally the hint, which covers everything below it. Changing the order would
// hide parts.
void TZMAbstractLayeredDeviceForm::Paint() {
  QImage* buffer = GetBackBuffer();
  if (buffer == nullptr) return;
  {
    // The inner block ends the painter before the base Paint is called below, so all drawing into
    // the buffer is finished when the window takes it over.
    QPainter painter(buffer);
    TZMDrawing::Prepare(painter);
    const QFont titleFont = TZMDrawing::Font(8.694, true);
    const QFont hintFont = TZMDrawing::Font(11.34, false);
    const QColor black = TZMDrawing::Argb(0xFF000000);
    const int top = statusBarTop_;

    DrawImage(painter, Skin("Label"), 0, 0);
    DrawImage(painter, Skin("SmallLogo"), 25, 3);
    AnsiString title = GetName();
    if (!GetDescription().empty()) title += ": " + GetDescription();
    TZMDrawing::DrawIn(painter, TZMDrawing::Text(title), titleFont, black, titleArea_, TZMDrawing::Align::Center,
                       TZMDrawing::Align::Center, true);

    // The program state is the index here: 0 green, 1 orange, 2 red, 3 gray. Other states draw no
    // lamp, and the range test below keeps them from reading past the array.
    static constexpr const char* kLamps[] = {"LabelGreen", "LabelOrange", "LabelRed", "LabelGray"};
    const int state = programs_.GetState();
    if (state >= 0 && state <= 3) DrawImage(painter, Skin(kLamps[state]), 0, top - 18);
    const AnsiString active = programs_.GetActiveName();
    if (programs_.GetActiveConfig() >= 0) {
      const QImage* label = Skin("Label");
      // The name is centred over the background's width; 213 stands in when the background picture
      // did not load.
      const double width = label != nullptr ? label->width() : 213;
      TZMDrawing::DrawIn(painter, TZMDrawing::Text(active), titleFont, black, QRectF(0, top + 3, width, 25),
                         TZMDrawing::Align::Center, TZMDrawing::Align::Center, true);
    }
    if (hoverStartStop_) DrawImage(painter, Skin("LabelPlayMouseOver"), 0, top - 18);
    if (hoverProgram_) DrawImage(painter, Skin("LabelSaveMouseOver"), 168, top - 18);
    DrawImage(painter, Skin(programs_.IsRunning() ? "StopSmall" : "StartSmall"), 22, top + 5);

    if (noCommunication_) {
      if (const QImage* image = Skin("noConnection")) {
        // Centred across the panel and 10 pixels below the middle, never starting outside it. A
        // 100 by 40 picture on a 213 by 80 buffer lands at x = 113 / 2 = 56 and y = 20 + 10 = 30;
        // a picture larger than the panel starts at 0.
        const int x = std::max(0, (buffer->width() - image->width()) / 2);
        const int y = std::max(0, (buffer->height() - image->height()) / 2 + 10);
        painter.drawImage(x, y, *image);
      }
    }
    // An error takes precedence over a warning in both blink phases: while the error mark is dark,
    // the warning is not drawn in its place.
    if (errorFlag_) {
      if (blink_) DrawImage(painter, Skin("Error"), 10, 10);
    } else if (warningFlag_) {
      if (blink_) DrawImage(painter, Skin("Warning"), 10, 10);
    }
    if (!recorder_.IsRecording()) {
      DrawImage(painter, Skin("RecOff"), 175, 4);
    } else if (blink_) {
      DrawImage(painter, Skin("RecOn"), 175, 4);
    }
    if (remote_.IsButtonEnabled()) {
      static constexpr const char* kRemote[] = {"RemDisable", "RemOn", "RemOff"};
      const int lamp = remote_.GetLampState();
      if (lamp >= 0 && lamp <= 2) DrawImage(painter, Skin(kRemote[lamp]), 155, 4);
      // The title ends at 48 + 105 = 153, just before the remote lamp drawn at 155. Without the
      // lamp it may reach 163. The mouse code tests the same rectangle, so the clickable title
      // shrinks with it.
      titleArea_ = QRectF(48, 3, 105, 18);
    } else {
      titleArea_ = QRectF(48, 3, 115, 18);
    }
    // The mark belongs to minimising into the tray, which Minimize refuses without an icon, so it
    // is not offered then.
    if (trayIcon_ && (hoverTitle_ || hoverMinimise_))
      DrawImage(painter, Skin(hoverMinimise_ ? "CloseOn" : "CloseOff"), buffer->width() - 14, 0);

    // A copy of the hint under the form lock, so a hint set meanwhile is never read half-changed.
    bool hintVisible = false;
    AnsiString hintText;
    int hintX = 0;
    int hintY = 0;
    {
      Zelmar::CriticalSection::Scope hold(&formLock_, 1);
      hintVisible = hintVisible_;
      hintText = hintText_;
      hintX = hintX_;
      hintY = hintY_;
    }
    if (hintVisible) {
      const QString text = TZMDrawing::Text(hintText);
      QRectF box = TZMDrawing::Measure(text, hintFont);
      box.moveTo(hintX, hintY);
      painter.fillRect(box, TZMDrawing::Argb(0xA0FFFFFF));
      painter.setPen(QPen(black, 1));
      painter.drawRect(box);
      TZMDrawing::DrawAt(painter, text, hintFont, black, QPointF(hintX, hintY));
    }
  }
  TZMLayeredWindow::Paint();
}

// ---- mouse ----

TZMAbstractLayeredDeviceForm::PanelButton TZMAbstractLayeredDeviceForm::ButtonAt(int x, int y) const {
  // The areas are tested in this order and the first match wins, which settles a point lying in
  // two of them. The title is no button; it is tested separately for dragging and for the
  // description.
  if (Contains(minimiseArea_, x, y)) return PanelButton::kMinimise;
  if (Contains(recordArea_, x, y)) return PanelButton::kRecord;
  if (Contains(remoteArea_, x, y)) return PanelButton::kRemote;
  if (Contains(startStopArea_, x, y)) return PanelButton::kStartStop;
  if (Contains(programArea_, x, y)) return PanelButton::kProgram;
  return PanelButton::kNone;
}

void TZMAbstractLayeredDeviceForm::MouseDown(int button, int, int x, int y) {
  moved_ = false;
  // Kept as the fixed point of a drag: MouseMove shifts the window by the distance from here.
  pressX_ = x;
  pressY_ = y;
  // A button acts on the click itself (press and release on it), not on the hover marks: those
  // are only drawn, and are stale when the pointer has not moved since the last click.
  pressedButton_ = button == 1 ? ButtonAt(x, y) : PanelButton::kNone;
  if (layeredPanel_ && Contains(titleArea_, x, y)) dragging_ = true;
}

void TZMAbstractLayeredDeviceForm::DblClick(int button, int shift, int x, int y) {
  // Stop right after start comes as a double click: its release must still find its button.
  if (button == 1) pressedButton_ = ButtonAt(x, y);
  TZMLayeredWindow::DblClick(button, shift, x, y);
}

void TZMAbstractLayeredDeviceForm::MouseMove(int button, int, int x, int y) {
  moved_ = true;
  if (button == 1 && dragging_) {
    const platform::POINT p = GetPosition();
    // Mouse positions are relative to the window, so moving it brings the pointer back to the
    // press point. With the window at 300 and a press at 60, a move to 65 puts the window at 305
    // and the pointer at 60 again; adding up earlier moves would count them twice.
    SetPosition(p.x + x - pressX_, p.y + y - pressY_);
  }
  if (GetBackBuffer() == nullptr) return;
  if (QWidget* widget = WindowWidget(GetHandle())) {
    if (Contains(titleArea_, x, y)) {
      widget->setCursor(Qt::PointingHandCursor);
    } else {
      widget->unsetCursor();
    }
  }
  hoverRemote_ = Contains(remoteArea_, x, y);
  hoverRecord_ = Contains(recordArea_, x, y);
  hoverTitle_ = Contains(titleArea_, x, y);
  hoverMinimise_ = Contains(minimiseArea_, x, y);
  Invalidate();
  const bool startStop = Contains(startStopArea_, x, y);
  if (startStop != hoverStartStop_) {
    hoverStartStop_ = startStop;
    Invalidate();
  }
  const bool program = Contains(programArea_, x, y);
  if (program != hoverProgram_) {
    hoverProgram_ = program;
    Invalidate();
  }
}

void TZMAbstractLayeredDeviceForm::MouseUp(int button, int shift, int x, int y) {
  if (button == 1) {
    // Press and release have to hit the same button: pressing on record and releasing on
    // start/stop gives kNone and does nothing. The stored button is then cleared, so a release
    // without a new press cannot repeat the action.
    const PanelButton clicked = ButtonAt(x, y) == pressedButton_ ? pressedButton_ : PanelButton::kNone;
    pressedButton_ = PanelButton::kNone;
    if (clicked == PanelButton::kMinimise) {
      Minimize();
    } else if (clicked == PanelButton::kRecord) {
      ToggleRecording();
    } else if (clicked == PanelButton::kRemote && remote_.IsButtonEnabled() &&
               remote_.GetLampState() != TZMRemoteControlState::kLampDisabled) {
      const int flags = remote_.GetLastFlags();
      // Worked out before Click(), because the click may change the lamp state on which the
      // decision rests.
      const bool refusal = remote_.GetLampState() == TZMRemoteControlState::kLampOff && !(flags & 0x1);
      remote_.Click();
      if (refusal) ShowMasterRefusal(flags);
      Invalidate();
    } else if (clicked == PanelButton::kStartStop) {
      StartStopProgram();
    } else if (clicked == PanelButton::kProgram) {
      hoverProgram_ = false;
      EditPrograms();
    } else if (!moved_ && Contains(titleArea_, x, y)) {
      // Reached for a title click without a button. moved_ is set by each mouse move since the
      // press, so the end of a drag does not open the description box.
      const std::string answer = InputBox("Description", "Device description:", GetDescription());
      SetDescription(answer);
      ProjectFileChanged->Emit(true);
      Invalidate();
    }
  } else if (button == 4) {
    ShowPopupMenu();
  }
  dragging_ = false;
  moved_ = false;
  TZMLayeredWindow::MouseUp(button, shift, x, y);
}

void TZMAbstractLayeredDeviceForm::MouseLeave() {
  if (GetHandle() == nullptr || !IsWindowVisible(GetHandle())) return;
  hoverTitle_ = false;
  HideHint();
  hoverMinimise_ = hoverRecord_ = hoverRemote_ = hoverStartStop_ = hoverProgram_ = false;
  Invalidate();
}

void TZMAbstractLayeredDeviceForm::ShowMasterRefusal(int flags) {
  // An empty text means there is no refusal to explain for these flags, and no box is shown.
  const AnsiString text = TZMRemoteControlState::MasterRefusalText(flags);
  if (!text.empty()) platform::ShowMessage(text);
}

// ---- programs ----

void TZMAbstractLayeredDeviceForm::StartStopProgram() {
  programs_.StartStopProgram();
  hoverStartStop_ = false;
  Invalidate();
}

void TZMAbstractLayeredDeviceForm::EditPrograms() {
  if (editor_) {
    // While the device is unreachable the editor shows zeros, not stale values.
    if (noCommunication_ && MeasureDataListSlot != nullptr) {
      // The current values are found through the first object connected to the slot. If nothing is
      // connected, or it is not a signal of this type, or it holds no list, the zeroing is skipped
      // and the editor opens as usual.
      TZMSet<TZMObject*>* sources = MeasureDataListSlot->GetConnectedObjectList();
      auto* device = sources->Count() > 0 ? dynamic_cast<TZMSignal1<TZMList<int64_t*>*>*>(sources->Get(0)) : nullptr;
      if (device != nullptr) {
        if (TZMList<int64_t*>* values = device->GetValue()) {
          TZMRWSync::WriteScope hold(values);
          for (int i = 0; i < values->Count(); ++i)
            if (int64_t* cell = values->Get(i)) *cell = 0;  // the pattern of 0.0
          MeasureDataListSlot->Push(values);
        }
      }
    }
    // Nothing registers or starts from the program signals while the editor has them.
    Zelmar::List<TZMSignal*>* signalList = programs_.GetProgramSignalList();
    // The write hold lasts for the whole time the editor is open and ends before the programs are
    // replaced and their names published.
    signalList->BeginWrite(0);
    TZMList<TZMConfig*>* edited = editor_(-1);
    signalList->EndWrite();
    // Null: closed without a save, the programs stay as they were.
    if (edited != nullptr) programs_.ReplacePrograms(edited);
    delete edited;
    programs_.PublishNames();
    ProjectFileChanged->Emit(true);
  }
  hoverProgram_ = false;
  Invalidate();
}

void TZMAbstractLayeredDeviceForm::SetProgramEditor(ProgramEditor editor) {
  // The panel keeps a copy and the argument is then moved into the list form. The order matters:
  // after the move the argument must not be read.
  editor_ = editor;
  programListForm_->SetEditor(std::move(editor));
}

// ---- recording ----

void TZMAbstractLayeredDeviceForm::ToggleRecording() {
  if (recorder_.IsRecording()) {
    recorder_.Stop();
    if (trayIcon_) {
      trayIcon_->SetTip(GetName().c_str());
      trayIcon_->ShowBalloon(GetName().c_str(), ("Stop Recording ... " + recorder_.GetPath()).c_str());
      // The path is read when the balloon is clicked, not now, so a click opens the folder of the
      // recorder's path at that moment.
      trayIcon_->SetOnBalloonClick([this](unsigned, unsigned) { OpenRecordFolder(); }, true);
    }
    Invalidate();
    return;
  }
  TZMLayeredApplication application;
  const AnsiString path = application.SaveFileDialog("Select record file", "DataFile(*.csv)|*.csv", 1, "*.csv", "");
  if (path.empty()) return;
  // The column names are fixed at the start of the recording. If the file cannot be started, the
  // method returns with tray tip and display unchanged.
  if (!recorder_.Start(path, ChannelNames())) return;
  if (trayIcon_) {
    trayIcon_->SetTip((GetName() + " Record file: " + path).c_str());
    trayIcon_->ShowBalloon(GetName().c_str(), ("Start Recording ... " + path).c_str());
  }
  Invalidate();
}

void TZMAbstractLayeredDeviceForm::OpenRecordFolder() {
  const AnsiString path = recorder_.GetPath();
  const size_t slash = path.find_last_of('/');
  if (slash == AnsiString::npos) return;
  // The slash is kept, so "/data/run/a.csv" opens "/data/run/". A path without a slash, such as an
  // empty one, returned above.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.substr(0, slash + 1))));
}

// ---- menus ----

TZMPopupMenu TZMAbstractLayeredDeviceForm::BuildPopupMenu(int* programCount, int* formBase,
                                                          std::vector<MenuChoice>* choices) {
  TZMPopupMenu menu;
  // The table's index is the menu identifier, so a chosen number leads straight to its meaning;
  // slot 0 stands for no choice. With two programs and none running, the programs get 1 and 2, the
  // break takes 3, "Manage Programs..." gets 4, and formBase becomes 5.
  std::vector<MenuChoice> meaning(1);  // identifiers count from 1
  auto add = [&meaning](TZMPopupMenu& into, const AnsiString& text, MenuChoice choice) {
    into.Add(text, static_cast<int>(meaning.size()));
    meaning.push_back(choice);
  };
  const std::vector<AnsiString> names = programs_.GetProgramNames();
  if (!names.empty()) {
    TZMPopupMenu& sub = menu.AddSubmenu("Programs...");
    for (size_t k = 0; k < names.size(); ++k) add(sub, names[k], {MenuChoice::kProgram, static_cast<int>(k)});
    if (!programs_.IsRunning()) {
      sub.AddBreak();
      meaning.emplace_back();  // the break takes an identifier
      add(sub, "Manage Programs...", {MenuChoice::kManage, 0});
    }
  }
  if (programCount != nullptr) *programCount = static_cast<int>(names.size());
  if (formBase != nullptr) *formBase = static_cast<int>(meaning.size());
  int index = 0;
  // Begin() stands before the first element, so the condition steps forward before it compares.
  // index also counts null entries: with a form, a separator and a form, the choices carry 0 and
  // 2, matching forms_.Get().
  for (auto it = *forms_.Begin(); ++it != *forms_.End(); ++index) {
    TAbstractForm* form = *it;
    if (form == nullptr) {
      menu.AddBreak();
      meaning.emplace_back();
    } else {
      add(menu, form->Caption(), {MenuChoice::kForm, index});
    }
  }
  menu.AddBreak();
  add(menu, "About", {MenuChoice::kAbout, 0});
  if (choices != nullptr) *choices = std::move(meaning);
  return menu;
}

void TZMAbstractLayeredDeviceForm::ShowPopupMenu() {
  std::vector<MenuChoice> choices;
  const TZMPopupMenu menu = BuildPopupMenu(nullptr, nullptr, &choices);
  const int chosen = menu.Track(GetHandle());
  // An empty message after tracking a popup menu is the customary Windows step that lets the menu
  // close properly.
  PostMessage(GetHandle(), WM_NULL, 0, 0);
  // The entry as it was shown: a program started or stopped while the menu was open changes
  // what a new menu would hold, not what this one offered.
  const MenuChoice choice = chosen > 0 && chosen < static_cast<int>(choices.size()) ? choices[chosen] : MenuChoice{};
  switch (choice.kind) {
    case MenuChoice::kProgram:
      programs_.SelectFromMenu(choice.index);
      Invalidate();
      break;
    case MenuChoice::kManage:
      // The active program is deselected before the list form receives the program set, so
      // managing starts with none selected.
      programs_.SetActiveConfig(-1);
      programListForm_->SetCaption(GetName());
      programListForm_->SetData(&programs_);
      programListForm_->Show();
      Invalidate();
      break;
    case MenuChoice::kForm:
      // The index dates from when the menu was built, so it is checked again against the present
      // length of the list.
      if (choice.index < forms_.Count()) RunForm(forms_.Get(choice.index));
      break;
    case MenuChoice::kAbout:
      about_->SetPosition(GetPosition().x, GetPosition().y);
      about_->Show();
      break;
    default:
      break;
  }
}

void TZMAbstractLayeredDeviceForm::RunForm(TAbstractForm* form) {
  if (form == nullptr) return;
  form->Show();
  form->Update();
}

// Follows the numbering of BuildPopupMenu, but here the last break reserves an identifier too:
// with two forms the entries are 1 and 2, the break takes 3, "About" gets 4 and "Exit", if
// allowed, 5.
TZMPopupMenu TZMAbstractLayeredDeviceForm::BuildTrayMenu(std::vector<MenuChoice>* choices) {
  TZMPopupMenu menu;
  std::vector<MenuChoice> meaning(1);
  int index = 0;
  for (auto it = *forms_.Begin(); ++it != *forms_.End(); ++index) {
    if (*it == nullptr) {
      menu.AddBreak();
      meaning.emplace_back();
    } else {
      menu.Add((*it)->Caption(), static_cast<int>(meaning.size()));
      meaning.push_back({MenuChoice::kForm, index});
    }
  }
  menu.AddBreak();
  meaning.emplace_back();
  menu.Add("About", static_cast<int>(meaning.size()));
  meaning.push_back({MenuChoice::kAbout, 0});
  if (exitEntry_) {
    menu.Add("Exit", static_cast<int>(meaning.size()));
    meaning.push_back({MenuChoice::kExit, 0});
  }
  if (choices != nullptr) *choices = std::move(meaning);
  return menu;
}

void TZMAbstractLayeredDeviceForm::ShowTrayMenu() {
  std::vector<MenuChoice> choices;
  const TZMPopupMenu menu = BuildTrayMenu(&choices);
  const int chosen = menu.Track(GetHandle());
  PostMessage(GetHandle(), WM_NULL, 0, 0);
  const MenuChoice choice = chosen > 0 && chosen < static_cast<int>(choices.size()) ? choices[chosen] : MenuChoice{};
  switch (choice.kind) {
    case MenuChoice::kForm:
      if (choice.index < forms_.Count()) RunForm(forms_.Get(choice.index));
      break;
    case MenuChoice::kAbout:
      // The panel fades out first. Hide() puts the window back to its home position at the end, so
      // the About window opens where the panel stood and not where the slide stopped.
      Hide();
      about_->SetPosition(GetPosition().x, GetPosition().y);
      about_->Show();
      break;
    case MenuChoice::kExit:
      if (IsWindowVisible(GetHandle())) Hide();
      // The host's message loop ends with the exit code 18; a host without a Qt application of
      // its own keeps running (only the panel is hidden).
      EndHostApplication(18);
      break;
    default:
      break;
  }
}

// ---- showing and hiding ----

void TZMAbstractLayeredDeviceForm::FadeStep(int alpha, int dy) {
  // One animation frame: new opacity, redraw, then a vertical shift. The sleep blocks the calling
  // thread, so the 15 steps of a fade hold it for at least 150 ms.
  SetAlpha(static_cast<uint8_t>(std::clamp(alpha, 0, 255)));
  RedrawNow();
  const platform::POINT p = GetPosition();
  SetPosition(p.x, p.y + dy);
  SleepMs(10);
}

void TZMAbstractLayeredDeviceForm::Show() {
  if (GetHandle() == nullptr) return;
  if (!IsLayered()) {
    TZMLayeredWindow::Show();
    return;
  }
  if (about_ && IsWindowVisible(about_->GetHandle())) about_->Hide();
  const platform::POINT home = GetPosition();
  // The window starts 160 pixels low and fully transparent, then rises while it fades in. Fifteen
  // steps reach 150 pixels and an opacity of 240; the lines after the loop supply the last 10
  // pixels and set 255, so it ends exactly at home.
  SetPosition(home.x, home.y + 160);
  SetAlpha(0);
  RedrawNow();
  ShowWindow(GetHandle(), SW_SHOWNORMAL);
  RedrawNow();
  int alpha = 0;
  for (int step = 0; step < 15; ++step) {
    alpha += 16;
    FadeStep(alpha, -10);
  }
  SetAlpha(255);
  SetPosition(home.x, home.y);
  RedrawNow();
}

void TZMAbstractLayeredDeviceForm::Hide() {
  if (GetHandle() == nullptr) return;
  // The value editor belongs to the panel: it never stays on the screen alone.
  if (editForm_ && IsWindowVisible(editForm_->GetHandle())) editForm_->Hide();
  const platform::POINT home = GetPosition();
  // The fade starts from a fully visible window, whatever state it was in. Fifteen steps of 16
  // leave an opacity of 15, which is set to 0 after the loop.
  SetAlpha(255);
  RedrawNow();
  ShowWindow(GetHandle(), SW_SHOWNORMAL);
  RedrawNow();
  int alpha = 255;
  for (int step = 0; step < 15; ++step) {
    alpha -= 16;
    FadeStep(alpha, 10);
  }
  SetAlpha(0);
  RedrawNow();
  ShowWindow(GetHandle(), SW_HIDE);
  // Position and opacity are restored once the window is hidden, so the jump is not seen. Left
  // out, the panel would sink 150 pixels further with each Hide and Show.
  SetPosition(home.x, home.y);
  SetAlpha(255);
}

void TZMAbstractLayeredDeviceForm::Minimize() {
  // Without a tray icon there would be nothing to click to bring the panel back, so the request is
  // ignored.
  if (!trayIcon_) return;
  // The marks are cleared before hiding, so the panel does not return with a button still lit from
  // the old pointer position.
  hoverRecord_ = hoverRemote_ = hoverMinimise_ = hoverTitle_ = false;
  Hide();
  trayIcon_->ShowBalloon(GetName().c_str(), "Application has been minimalized. \nClick this icon to restore panel");
}
