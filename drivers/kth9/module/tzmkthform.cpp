/*
 * Paints the two-zone heating panel and turns clicks on it into signals for the device. Deliveries
 * come in on the device thread and update logic_ under drawLock_, while painting and mouse
 * handling work on a copy from State(). Whatever must touch a window is posted as a registered
 * message and handled in WindowProc. An edited set-point passes through ApplySetPoint, which
 * forwards it only if the zone's units are still those the editor was opened with. Where both
 * locks are needed, setPointGate_ is taken before drawLock_.
 */
#include "drivers/kth9/module/tzmkthform.h"

#include <QCursor>
#include <QPainter>
#include <QWidget>
#include <mutex>

#include "device/tzmabstractacq20.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"
#include "panels/tzmdrawing.h"
#include "panels/tzmeditform.h"
#include "panels/tzmtimereditform.h"
#include "platform/dialog_service.h"
#include "platform/registered_messages.h"
#include "platform/runtime_text.h"
#include "platform/win_window.h"

// The driver's own skins, compiled into this library under ":/kth9/skins".
static void EnsureKthSkins() {
  // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
  // the unnamed one below. The once flag registers the skins a single time however many panels are
  // created.
  static std::once_flag once;
  std::call_once(once, [] {
    Q_INIT_RESOURCE(kth9_skins);
    AddSkinResourcePrefix(":/kth9/skins");
  });
}

namespace {

using Hold = Zelmar::CriticalSection::Scope;
using TZMDrawing::Align;

// The name is set before the object joins its owner. The object comes back with its own type, so
// the constructor can set a callback or keep the pointer in the same statement.
template <class T>
T* AddNamed(TZMObject* owner, T* object, const char* name) {
  object->SetName(name);
  object->AddOwnerObject(owner);
  return object;
}

// One text of a zone: where it goes, its font and its alignment about x.
struct TextItem {
  int x, y1, y2;  // zone 1 and zone 2 rows
  double pixels;
  bool bold;
  Align align;
};
// Zone 2 lies 89 pixels below zone 1 in every row but this one, where the distance is 90 (36 and
// 126). Both rows are therefore stored instead of one offset.
constexpr TextItem kZoneName{43, 36, 126, 13.23, true, Align::Center};
constexpr TextItem kControlLabel{83, 43, 132, 9.45, false, Align::Near};
constexpr TextItem kControlMode{163, 43, 132, 9.45, false, Align::Center};
constexpr TextItem kTimeLabel{63, 62, 151, 10.584, true, Align::Near};
// With Align::Far x is the right edge, so a longer time grows to the left and the last digit stays
// at 200.
constexpr TextItem kTime{200, 62, 151, 18.522, true, Align::Far};
constexpr TextItem kTemperatureLabel{63, 90, 179, 9.45, false, Align::Near};
constexpr TextItem kTemperature{125, 103, 192, 13.23, false, Align::Far};
constexpr TextItem kSetPointLabel{129, 90, 179, 9.45, false, Align::Near};
constexpr TextItem kSetPoint{199, 103, 192, 13.23, false, Align::Far};

void DrawText(QPainter& painter, const TextItem& item, int zone, const AnsiString& text) {
  TZMDrawing::DrawAt(painter, TZMDrawing::Text(text), TZMDrawing::Font(item.pixels, item.bold),
                     TZMDrawing::Argb(TZMKTHForm::kTextColour), QPointF(item.x, zone == 0 ? item.y1 : item.y2),
                     item.align, Align::Near);
}

}  // namespace

TZMKTHForm::TZMKTHForm(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered)
    : TZMAbstractLayeredDeviceForm(instance, name, iconFile, parent, layered) {
  // The skins must be registered before the images below are loaded by name.
  EnsureKthSkins();
  const AnsiString caption = name ? name : "";
  background_.reset(LoadImageFromResource("KTH8Background", caption.c_str(), instance));
  buttons_[0].reset(LoadImageFromResource("KTHBtnOn", caption.c_str(), instance));
  buttons_[1].reset(LoadImageFromResource("KTHBtnOff", caption.c_str(), instance));

  SetStatusBarTop(BackgroundHeight() + 2);
  // A width of 0 would give a null image, hence the lower bound of 1. The 15 extra rows make room
  // for the background, which Paint draws 15 pixels down.
  auto* buffer = new QImage(std::max(BackgroundWidth(), 1), BackgroundHeight() + 15, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  buffer->fill(Qt::transparent);
  SetBackBuffer(buffer);
  SetWidth(BackgroundWidth());
  SetHeight(BackgroundHeight() + 31);

  MeasureDataListSlot->SetCallback(&TZMKTHForm::ReceiveMeasureData, this);
  ChannelInfoSlot->SetCallback(&TZMKTHForm::ReceiveChannelsInfo, this);

  TZMObject* owner = GetFormObject();
  AddNamed(owner, new TZMSlot1<uint64_t>(), "Status")->SetCallback(&TZMKTHForm::OnStatus, this);
  AddNamed(owner, new TZMSlot2<int, AnsiString>(), "ZoneName")->SetCallback(&TZMKTHForm::OnZoneName, this);
  AddNamed(owner, new TZMSlot1<AnsiString>(), "LineFault")->SetCallback(&TZMKTHForm::OnLineFault, this);
  regulatorMode_ = AddNamed(owner, new TZMSignal2<int, bool>(), "HeatingRegulatorMode");
  regulatorOn_ = AddNamed(owner, new TZMSignal2<int, bool>(), "HeatingRegulatorOn");
  destinationTemperature_ = AddNamed(owner, new TZMSignal2<int, double>(), "DestinationTemperature");
  heatingTimer_ = AddNamed(owner, new TZMSignal2<int, double>(), "HeatingTimer");
  // The two lines name the values of the bool in order: false is Timer and true is Manual,
  // matching the manual flag of the zone.
  AddConfigSignal(regulatorMode_, "Timer\nManual");
  AddConfigSignal(regulatorOn_, "Off\nOn");
  AddConfigSignal(destinationTemperature_, "");
  AddConfigSignal(heatingTimer_, "");

  timeEditor_ = std::make_unique<TZMTimerEditForm>(instance, (caption + "TimerEdit").c_str(), "", this, true);

  // The set-point editor emits into this private pair instead of destinationTemperature_, so
  // ApplySetPoint can check the units before anything reaches the device. The timer editor has no
  // such step.
  setPointEdit_ = std::make_unique<TZMSignal2<int, double>>();
  setPointApply_ = std::make_unique<TZMSlot2<int, double>>();
  setPointApply_->SetCallback(&TZMKTHForm::ApplySetPoint, this);
  setPointEdit_->ConnectToObject(setPointApply_.get());
  // Registration returns 0 when it fails, and WindowProc tests for that before comparing.
  unitsChangedMessage_ = platform::RegisterWindowMessage("TZMKTHFormUnitsChanged");
  lineFaultMessage_ = platform::RegisterWindowMessage("TZMKTHFormLineFault");
}

TZMKTHForm::~TZMKTHForm() {
  // First of all: no delivery of the device may reach this panel's members while they go.
  DeleteNamedObjects();
  background_.reset();
  buttons_[0].reset();
  buttons_[1].reset();
  timeEditor_.reset();
}

// The copy is made under the lock and used without it, so callers see one consistent state for as
// long as they need it.
TZMKTHPanelLogic TZMKTHForm::State() {
  Hold hold(&drawLock_, 1);
  return logic_;
}

AnsiString TZMKTHForm::GetZoneName(int zone) {
  if (zone < 0 || zone > 1) return {};
  Hold hold(&drawLock_, 1);
  return logic_.zones[zone].name;
}

// ---- deliveries (device thread) ----

void TZMKTHForm::ReceiveMeasureData(TZMList<int64_t*>* values) {
  std::vector<double> v;
  if (values != nullptr) {
    // The list's read lock is held only while the cells are copied; it is released before
    // drawLock_ is taken, so the two are not nested here.
    TZMRWSync::ReadScope held(values);
    for (int i = 0; i < values->Count(); ++i)
      if (int64_t* cell = values->Get(i)) v.push_back(TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*cell)));
  }
  {
    Hold hold(&drawLock_, 1);
    // ReceiveValues stands first in the condition so that it runs for every delivery. The rest
    // then runs once, for the first accepted values that arrive with communication up.
    if (logic_.ReceiveValues(v) && firstData_ && !GetNoCommunication()) {
      // Programs start from the controller's state without anything being sent.
      regulatorMode_->SetValue1(0);
      regulatorMode_->SetValue2(logic_.zones[0].manual);
      regulatorOn_->SetValue1(0);
      regulatorOn_->SetValue2(logic_.zones[0].regulatorOn);
      destinationTemperature_->SetValue1(0);
      destinationTemperature_->SetValue2(0.0);
      heatingTimer_->SetValue1(0);
      heatingTimer_->SetValue2(0.0);
      firstData_ = false;
    }
  }
  // The base is called after drawLock_ has been released.
  TZMAbstractLayeredDeviceForm::ReceiveMeasureData(values);
}

void TZMKTHForm::ReceiveChannelsInfo(TZMList<TZMAcquisitor20ChannelsInfo*>* channels) {
  std::vector<const TZMAcquisitor20ChannelsInfo*> list;
  if (channels != nullptr)
    for (int i = 0; i < channels->Count(); ++i) list.push_back(channels->Get(i));
  int changed = 0;  // zones whose set-point units changed, bit 0 zone 1
  {
    // The gate keeps new units from being taken over while ApplySetPoint is sending. A set-point
    // either goes out before the change or is refused after it.
    std::lock_guard gate(setPointGate_);
    Hold hold(&drawLock_, 1);
    const AnsiString before[2] = {logic_.destinationInfo[0].GetUnits(), logic_.destinationInfo[1].GetUnits()};
    logic_.ReceiveChannels(list);
    for (int z = 0; z < 2; ++z)
      if (logic_.destinationInfo[z].GetUnits() != before[z]) changed |= 1 << z;
  }
  // Hiding an editor belongs to the window's thread, so only the zones are posted: 1 for zone 1, 2
  // for zone 2, 3 for both.
  if (changed != 0) platform::PostMessage(GetHandle(), unitsChangedMessage_, static_cast<WPARAM>(changed), 0);
  TZMAbstractLayeredDeviceForm::ReceiveChannelsInfo(channels);
}

void TZMKTHForm::ApplySetPoint(int zone, double value) {
  if (zone < 0 || zone > 1) return;
  AnsiString units;
  {
    // The gate is held through the Emit, but drawLock_ only for reading the units, so a receiver
    // that asks for the panel's state does not run into a held draw lock.
    std::lock_guard gate(setPointGate_);
    {
      Hold hold(&drawLock_, 1);
      units = logic_.destinationInfo[zone].GetUnits();
    }
    if (zone == editedZone_ && units == editedUnits_) {
      destinationTemperature_->Emit(zone, value);
      return;
    }
  }
  // The message is shown with the gate released, as it waits for the user and would otherwise hold
  // up channel deliveries. Zones count from 0 in the code and from 1 in the text.
  platform::MessageBox(GetHandle(),
                       "The temperature units of zone " + std::to_string(zone + 1) + " changed to " + units +
                           " while its set-point was edited: " + platform::FloatToStr(value) + editedUnits_ +
                           " was not sent.",
                       "Setpoint", platform::MB_OK | platform::MB_ICONWARNING);
}

void TZMKTHForm::CloseSetPointEditor(int zones) {
  TZMEditForm* editor = GetEditForm();
  // A negative editedZone_ means no set-point is being edited. With zone index 1 and zones = 2, (2
  // >> 1) & 1 is 1 and the check goes on; with zones = 1 it is 0 and the editor stays.
  if (editor == nullptr || editedZone_ < 0 || ((zones >> editedZone_) & 1) == 0) return;
  // An editor opened since, in the units the zone has now, stays.
  if (State().destinationInfo[editedZone_].GetUnits() == editedUnits_) return;
  if (platform::IsWindowVisible(editor->GetHandle())) editor->Hide();
}

int TZMKTHForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The test against 0 matters because a failed registration leaves the id at 0, which is also the
  // value of WM_NULL.
  if (hwnd != nullptr && hwnd == GetHandle() && message == unitsChangedMessage_ && message != 0) {
    CloseSetPointEditor(static_cast<int>(wParam));
    return 0;
  }
  if (hwnd != nullptr && hwnd == GetHandle() && message == lineFaultMessage_ && message != 0) {
    ShowLineFault();
    return 0;
  }
  return TZMAbstractLayeredDeviceForm::WindowProc(hwnd, message, wParam, lParam);
}

void TZMKTHForm::ReceiveStatus(uint64_t status) {
  TZMAbstractLayeredDeviceForm::ReceiveStatus(status);
  {
    Hold hold(&drawLock_, 1);
    logic_.ReceiveStatus(status);
  }
  // The repaint is requested outside the lock, since Paint takes the same lock through State().
  Invalidate();
}

void TZMKTHForm::OnStatus(uint64_t status) { ReceiveStatus(status); }

void TZMKTHForm::OnZoneName(int zone, AnsiString name) {
  // No repaint is requested here; the new name appears the next time the panel is painted.
  Hold hold(&drawLock_, 1);
  logic_.SetZoneName(zone, name);
}

void TZMKTHForm::OnLineFault(AnsiString fault) {
  {
    Hold hold(&drawLock_, 1);
    lineFault_ = std::move(fault);
  }
  // The text waits here; the window's thread takes the latest when the message arrives.
  platform::PostMessage(GetHandle(), lineFaultMessage_, 0, 0);
}

// ---- the line's tip (GUI thread) ----

void TZMKTHForm::ShowLineFault() {
  AnsiString fault;
  {
    // Only the copy is made under the lock, so the device thread does not wait for the widget
    // calls. When two faults come in quickly, both messages show the later one.
    Hold hold(&drawLock_, 1);
    fault = lineFault_;
  }
  QWidget* widget = platform::WindowWidget(GetHandle());
  if (widget == nullptr) return;
  // An empty fault clears the tip, so the tip also tells whether there is a fault at all.
  const AnsiString tip = fault.empty() ? AnsiString() : "No communication: " + fault;
  widget->setToolTip(QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
}

AnsiString TZMKTHForm::GetCommunicationTip() {
  QWidget* widget = platform::WindowWidget(GetHandle());
  return widget != nullptr ? widget->toolTip().toStdString() : AnsiString();
}

// ---- painting (GUI thread) ----

void TZMKTHForm::DrawZone(QPainter& painter, const TZMKTHPanelLogic& shown, int zone) {
  const TZMKTHPanelLogic::Zone& z = shown.zones[zone];
  // "KTHBtnOn" offers to switch on a zone that is off; "KTHBtnOff" to switch off one that runs.
  if (const QImage* button = buttons_[z.regulatorOn ? 1 : 0].get()) painter.drawImage(15, zone == 0 ? 67 : 156, *button);
  DrawText(painter, kZoneName, zone, z.name);
  DrawText(painter, kControlLabel, zone, "Control:");
  DrawText(painter, kControlMode, zone, shown.ModeText(zone));
  DrawText(painter, kTimeLabel, zone, "Time:");
  DrawText(painter, kTime, zone, shown.TimeText(zone));
  DrawText(painter, kTemperatureLabel, zone, "Temp:");
  DrawText(painter, kTemperature, zone, shown.TemperatureText(zone));
  DrawText(painter, kSetPointLabel, zone, "Setpoint:");
  DrawText(painter, kSetPoint, zone, shown.SetPointText(zone));
}

void TZMKTHForm::Paint() {
  QImage* buffer = GetBackBuffer();
  if (buffer == nullptr) return;
  // Drawn from a copy: the device thread never waits for a paint.
  const TZMKTHPanelLogic shown = State();
  // The old picture is wiped even when there is no background to draw, so a panel without its skin
  // stays transparent.
  buffer->fill(Qt::transparent);
  if (!background_) return;
  {
    // The inner block ends the painter before the base class goes on with the same buffer.
    QPainter painter(buffer);
    TZMDrawing::Prepare(painter);
    // The background starts at row 15, but the positions in DrawZone count from the top of the
    // buffer: the name of zone 1 at 36 sits 21 pixels into the background.
    painter.drawImage(0, 15, *background_);
    DrawZone(painter, shown, 0);
    DrawZone(painter, shown, 1);
  }
  TZMAbstractLayeredDeviceForm::Paint();
}

// ---- mouse (GUI thread) ----

void TZMKTHForm::EditorPosition(int* x, int* y) {
  // The position is in screen coordinates and puts the editor 100 pixels left of the pointer.
  const QPoint cursor = QCursor::pos();
  *x = cursor.x() - 100;
  *y = cursor.y();
}

void TZMKTHForm::MouseUp(int button, int shift, int x, int y) {
  if (button == 1) {
    // An editor left open is hidden before the click is evaluated, so the click can open it again
    // for another field.
    if (TZMEditForm* editor = GetEditForm()) editor->Hide();
    int editorX = 0, editorY = 0;
    EditorPosition(&editorX, &editorY);
    // One copy serves the whole click. The hit test and the channel limits then belong together,
    // and the info references below stay valid while the editor is being opened.
    const TZMKTHPanelLogic shown = State();
    const TZMKTHPanelLogic::Click click = shown.LeftClick(x, y);
    switch (click.kind) {
      case TZMKTHPanelLogic::Click::kSwitchMode:
        regulatorMode_->Emit(click.zone, click.value);
        break;
      case TZMKTHPanelLogic::Click::kSwitchRegulator:
        regulatorOn_->Emit(click.zone, click.value);
        break;
      case TZMKTHPanelLogic::Click::kEditTime: {
        const TZMAcquisitor20ChannelsInfo& info = shown.heatingTimeInfo[click.zone];
        // The channel index is the zone's offset from the first target channel, while the plain
        // zone number goes along for the signal. The editor emits straight into heatingTimer_.
        timeEditor_->EditValue(editorX, editorY, "Timer:", info.GetUnits(), MeasureDataListSlot, heatingTimer_,
                               TZMKTHPanelLogic::kTarget1 + click.zone, click.zone, info.GetMask(), info.GetMinimum(),
                               info.GetMaximum());
        break;
      }
      case TZMKTHPanelLogic::Click::kEditSetPoint: {
        const TZMAcquisitor20ChannelsInfo& info = shown.destinationInfo[click.zone];
        // Zone and units are noted before the editor opens, because ApplySetPoint and
        // CloseSetPointEditor compare against them. Both come from the copy whose units the editor
        // displays.
        editedZone_ = click.zone;
        editedUnits_ = info.GetUnits();
        GetEditForm()->EditValue(editorX, editorY, "Setpoint:", info.GetUnits(), MeasureDataListSlot,
                                 setPointEdit_.get(), TZMKTHPanelLogic::kDestination1 + click.zone, click.zone,
                                 info.GetMask(), info.GetMinimum(), info.GetMaximum());
        break;
      }
      case TZMKTHPanelLogic::Click::kNothing:
        break;
    }
  }
  // The base sees every button, and a left click only after the panel has acted on it.
  TZMAbstractLayeredDeviceForm::MouseUp(button, shift, x, y);
}

void TZMKTHForm::MouseDown(int button, int shift, int x, int y) {
  TZMAbstractLayeredDeviceForm::MouseDown(button, shift, x, y);
}

void TZMKTHForm::MouseMove(int button, int shift, int x, int y) {
  // Evaluated once, so the hint and the cursor set further down agree even if a delivery changes
  // the state in between.
  const TZMKTHPanelLogic::Hover hover = State().PointerAt(x, y);
  if (hover.hint) {
    ShowHint(hover.text, hover.x, hover.y);
  } else {
    HideHint();
  }
  TZMAbstractLayeredDeviceForm::MouseMove(button, shift, x, y);
  // The base sets the cursor for its own areas; a field of the panel keeps the hand.
  if (hover.hint)
    if (QWidget* widget = platform::WindowWidget(GetHandle())) widget->setCursor(Qt::PointingHandCursor);
}
