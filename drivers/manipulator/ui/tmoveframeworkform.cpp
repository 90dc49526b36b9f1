/*
 * Forms the move panel of one axis: a status bar with the name, state and buttons, and below it
 * the move form in use. One list holds a form for each move type, the other the types offered for
 * this axis, and current_ points to the form that Move, Stop and the presets work on. It may be
 * null, in which case the panel has no move type and Move asks for one. A timer calls
 * RefreshStatus, which reads the axis and sets texts, colours and the visible buttons. The lists
 * must be filled before current_ is picked and shown.
 */
#include "drivers/manipulator/ui/tmoveframeworkform.h"

#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/kernel/file_exists.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "drivers/manipulator/ui/listtypemove.h"
#include "drivers/manipulator/ui/move_arithmetic.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/tselectmovetypeform.h"
#include "drivers/manipulator/ui/window_settings_store.h"
#include "platform/dialog_service.h"

namespace {

// The lowest byte of the colour is red and the third is blue, the reverse of the CSS order:
// 0xC08040 becomes #4080c0.
QString CssColour(platform::TColor c) {
  return QString("#%1%2%3")
      .arg(c & 0xFF, 2, 16, QChar('0'))
      .arg((c >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((c >> 16) & 0xFF, 2, 16, QChar('0'));
}

QLabel* StaticText(QWidget* parent, const char* caption, int width) {
  auto* label = new QLabel(caption, parent);
  label->setFixedSize(width, 23);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(16);
  label->setFont(font);
  return label;
}

void Colour(QLabel* label, platform::TColor background) {
  label->setStyleSheet(QString("QLabel { background: %1; color: white; border: 1px inset gray; }")
                           .arg(CssColour(background)));
}

}  // namespace

TMoveFrameworkForm::TMoveFrameworkForm(QWidget* owner, const AnsiString& configPath, Axis* axis)
    : VclForm(owner), axis_(axis) {
  setWindowFlags(Qt::FramelessWindowHint);
  SetCaption("Framework");
  setFixedSize(333, 110);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tbarStatus = new QWidget(this);
  tbarStatus->setFixedHeight(25);
  auto* bar = new QHBoxLayout(tbarStatus);
  bar->setContentsMargins(1, 1, 1, 1);
  bar->setSpacing(1);
  stAxisName = StaticText(tbarStatus, "-------", 100);
  stStatus = StaticText(tbarStatus, "", 179);
  bar->addWidget(stAxisName);
  bar->addWidget(stStatus);
  // Buttons join the bar in the order of the calls, after the name and the status.
  auto button = [this, bar](QStyle::StandardPixmap icon, const char* hint) {
    auto* b = new QToolButton(tbarStatus);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(23, 23);
    bar->addWidget(b);
    return b;
  };
  btnStop = button(QStyle::SP_MediaStop, "Stop");
  btnMove = button(QStyle::SP_MediaPlay, "Move");
  btnSetup = button(QStyle::SP_FileDialogDetailedView, "Move type");
  bar->addStretch(1);
  // Stop and Move take turns: RefreshStatus shows Stop once a move may be running.
  btnStop->setVisible(false);
  FlowPanel = new QWidget(this);
  FlowPanel->setToolTip("Move Type");
  auto* flow = new QVBoxLayout(FlowPanel);
  flow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tbarStatus);
  column->addWidget(FlowPanel, 1);
  Colour(stAxisName, nameColour_);
  // This passes the member its own value; SetStatusColour still paints it because the label has no
  // style sheet yet.
  SetStatusColour(statusColour_);
  QObject::connect(btnMove, &QToolButton::clicked, this, [this] { btnMoveClick(); });
  QObject::connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });
  QObject::connect(btnSetup, &QToolButton::clicked, this, [this] { btnSetupClick(); });

  chooser_ = new TSelectMoveTypeForm(this);
  all_ = std::make_unique<ListTypeMove>(FlowPanel);
  offered_ = std::make_unique<ListTypeMove>(FlowPanel);
  CreateAllTypes();
  LoadShownTypes(configPath);
  if (axis_ != nullptr) {
    // The first offered form is the one the panel opens with. Without an axis current_ stays null
    // and no form is shown.
    if (!offered_->GetForms().empty()) current_ = offered_->GetForms().front();
    for (TAbstractMoveForm* form : offered_->GetForms()) form->SetAxis(axis_);
    for (TAbstractMoveForm* form : all_->GetForms()) form->SetAxis(axis_);
  }
  ShowCurrentForm();

  StatusTimer = new QTimer(this);
  StatusTimer->setInterval(kStatusRefreshMs);
  QObject::connect(StatusTimer, &QTimer::timeout, this, [this] { RefreshStatus(); });
  StatusTimer->start();
}

TMoveFrameworkForm::~TMoveFrameworkForm() = default;

void TMoveFrameworkForm::CreateAllTypes() {
  for (int type : kMoveTypes) all_->AddType(type);
}

// The forms get the framework only through this call. Until then their Start runs the axis
// directly, without the start queue and without applying parameters to the branch.
void TMoveFrameworkForm::SetFramework(PanelMoveFramework* framework) {
  framework_ = framework;
  offered_->SetFramework(framework);
  all_->SetFramework(framework);
}

void TMoveFrameworkForm::LoadShownTypes(const AnsiString& path) {
  if (axis_ == nullptr) return;
  if (FileExists(path)) {
    // An entry for the axis decides even when its list is empty: the panel then offers no type,
    // and the defaults below are not added.
    if (const auto shown = WindowSettingsStore(path).ReadShownTypes(axis_->GetName())) {
      for (int type : *shown) offered_->AddType(type);
      return;
    }
  }
  // An axis no file names yet (one just added, also before the configuration has a file):
  // absolute and relative, continuous on a rotary axis.
  offered_->AddType(kMoveAbsolute);
  offered_->AddType(kMoveRelative);
  if (dynamic_cast<RotatoricAxis*>(axis_) != nullptr) offered_->AddType(kMoveContinuous);
}

void TMoveFrameworkForm::SaveShownTypes(TZMIniFile& store) {
  if (axis_ == nullptr) return;
  std::vector<int> offered;
  // The forms go in by list order, which matters because the constructor opens with the first
  // offered form.
  for (TAbstractMoveForm* form : offered_->GetForms()) offered.push_back(form->TypeNumber());
  WindowSettingsStore::WriteShownTypes(store, axis_->GetName(), offered);
}

// Showing the form also runs its FormShow, which starts its timer and sets the axis's mode. The
// other offered forms are hidden first, which stops their timers, so two of them do not drive the
// axis's settings at once.
void TMoveFrameworkForm::ShowCurrentForm() {
  if (current_ == nullptr) return;
  for (TAbstractMoveForm* form : offered_->GetForms()) form->Hide();
  // The move forms are made as frameless windows. Passing Qt::Widget clears that flag so the form
  // sits inside the panel, and since setParent hides a widget, Show has to come afterwards.
  current_->setParent(FlowPanel, Qt::Widget);
  FlowPanel->layout()->addWidget(current_);
  current_->SetAxis(axis_);
  current_->Show();
}

// Searches the offered forms only and returns null when the type is not among them. If two share a
// name, the later one is returned.
TAbstractMoveForm* TMoveFrameworkForm::FindShownForm(const AnsiString& typeName) {
  TAbstractMoveForm* found = nullptr;
  for (TAbstractMoveForm* form : offered_->GetForms())
    if (form->GetTypeName() == typeName) found = form;
  return found;
}

void TMoveFrameworkForm::ApplyParameters() {
  if (current_) current_->ApplyParameters();
}

void TMoveFrameworkForm::ApplyVelocity() {
  if (current_) current_->ApplyVelocity();
}

void TMoveFrameworkForm::SavePreset(const AnsiString& path, const AnsiString& name) {
  if (current_ == nullptr || axis_ == nullptr) return;
  // The store picks the section and records the type name, and the form then writes its own values
  // there. LoadPreset uses that type name to find the form again.
  WindowSettingsStore(path).WritePanelPreset(
      axis_->GetName(), name, current_->GetTypeName(),
      [this](TZMAbstractIniFile* ini, const std::string& section) { current_->SaveSettings(ini, section); });
}

void TMoveFrameworkForm::LoadPreset(const AnsiString& path, const AnsiString& name) {
  if (current_ == nullptr || axis_ == nullptr) return;
  const bool found = WindowSettingsStore(path).ReadPanelPreset(
      axis_->GetName(), name, [this](const std::string& type, TZMAbstractIniFile* ini, const std::string& section) {
        // The old form is hidden while current_ still points to it. If the preset's type is not
        // offered, current_ becomes null: nothing is loaded or shown, and Move then asks for a
        // move type.
        current_->Hide();
        current_ = FindShownForm(type);
        if (current_ != nullptr) current_->LoadSettings(ini, section);
      });
  if (found) ShowCurrentForm();
}

void TMoveFrameworkForm::ErasePreset(TZMIniFile* ini, const AnsiString& name) {
  if (ini == nullptr || axis_ == nullptr) return;
  WindowSettingsStore::ErasePanelPreset(*ini, axis_->GetName(), name);
}

void TMoveFrameworkForm::Update(Parameters parameters) {
  // Advanced mode only takes effect the next time the chooser opens, where it decides whether the
  // button for all move types is visible.
  if (parameters.Code == Parameters::kAdvancedMode) advanced_ = parameters.Flag;
}

void TMoveFrameworkForm::btnMoveClick() {
  const AnsiString name = axis_ ? AnsiString(axis_->GetName()) : AnsiString();
  auto refuse = [&name] {
    platform::MessageBox(nullptr, "I can't start motion of axis until movement in the branch will not be complete",
                         "Information - Axis " + name, platform::MB_ICONINFORMATION);
  };
  // A start already under way makes this click do nothing, without a message, ahead of all the
  // other checks.
  if (framework_ != nullptr && framework_->Starts().Busy()) return;  // one start at a time
  if (axis_ == nullptr) return refuse();
  if (current_ == nullptr) {
    // Nothing moves: the panel only lacks a move type.
    platform::MessageBox(nullptr, "Axis " + name + " has no move type chosen: choose one with the Move type button",
                         "Information - Axis " + name, platform::MB_ICONINFORMATION);
    return;
  }
  if (!axis_->IsBranchIdle()) return refuse();
  // An axis that compensates needs the compensation branch at rest as well as its own, since Start
  // also applies parameters to the compensated axes.
  if (axis_->IsCompensationMove() && !axis_->IsCompensationBranchIdle()) return refuse();
  // The form's Start makes further checks of its own, such as refusing a continuous run on an axis
  // with dependants.
  current_->Start();
}

void TMoveFrameworkForm::btnStopClick() {
  if (current_ == nullptr || current_->GetAxis() == nullptr) return;
  current_->Stop();
  current_->GetAxis()->ClearBranchPause();
}

void TMoveFrameworkForm::btnSetupClick() {
  // The one chooser is reused for each click, so it must not be opened again while it is still on
  // screen.
  if (axis_ == nullptr || chooser_->Visible()) return;
  // The chooser gets plain pointers and works on the panel's own lists; the panel keeps ownership.
  chooser_->SetLists(offered_.get(), all_.get());
  chooser_->tBtnShowAllMoveTypes->setVisible(advanced_);
  const int result = platform::ShowModalForm(*chooser_);
  // A type taken off the offered ones (and hidden) no longer moves the axis.
  const std::vector<TAbstractMoveForm*>& offered = offered_->GetForms();
  // This comes before the result is looked at, so a form taken off the list is dropped even when
  // the chooser is closed without OK. The list is read after the dialog has ended and so includes
  // its changes.
  if (current_ != nullptr && std::find(offered.begin(), offered.end(), current_) == offered.end()) current_ = nullptr;
  if (result != platform::mrOk) return;
  if (TAbstractMoveForm* chosen = chooser_->GetChosenForm()) {
    current_ = chosen;
    ShowCurrentForm();
  }
}

void TMoveFrameworkForm::SetNameColour(platform::TColor colour) {
  nameColour_ = colour;
  Colour(stAxisName, colour);
}

void TMoveFrameworkForm::SetStatusColour(platform::TColor colour) {
  // RefreshStatus calls this on every tick, so an unchanged colour returns early and the style
  // sheet is not set again. The empty style sheet test lets the very first call through.
  if (colour == statusColour_ && !stStatus->styleSheet().isEmpty()) return;
  statusColour_ = colour;
  Colour(stStatus, colour);
}

void TMoveFrameworkForm::ShowCalibratedName() {
  stAxisName->setText(QString::fromStdString(axis_->NameCopy()));
  SetNameColour(MoveArithmetic::kBlue);
}

void TMoveFrameworkForm::ShowNotCalibratedName() {
  stAxisName->setText("Not Calib. " + QString::fromStdString(axis_->NameCopy()));
  SetNameColour(platform::clRed);
}

void TMoveFrameworkForm::RefreshStatus() {
  // Without an axis only the status colour is set, and everything below may rely on a valid
  // pointer.
  if (axis_ == nullptr) {
    SetStatusColour(MoveArithmetic::kBlue);
    return;
  }
  // A start no reading has come back from shows as moving, never as the rest read before it.
  const KnownMotion motion = axis_->Motion();
  // The same code gives both the status text and, at the end, the status colour, so the two agree
  // within one refresh.
  const int code = motion.ShownStatus(axis_->GetDriverStatus());
  // A new axis has no driver until its type is chosen: that, not a lost line, is what it lacks.
  MotorDriver* driver = axis_->GetMotorDriver();
  stStatus->setText(driver == nullptr ? QString(kNoDriverText) : QString::fromStdString(axis_->StatusText(code)));
  // The status names no port: the tip says which one and why it gives no line.
  QSDSerialProtocol* line = driver ? driver->GetSerialProtocol() : nullptr;
  // With no driver or no line the fault is empty, which clears an old tip.
  const QString fault = line ? QString::fromStdString(line->PortFault()) : QString();
  if (stStatus->toolTip() != fault) stStatus->setToolTip(fault);
  const bool calibrated = axis_->IsCalibrated();
  // The name is written on every refresh, so a renamed axis shows its new name without a change of
  // calibration.
  stAxisName->setText(calibrated ? QString::fromStdString(axis_->NameCopy())
                                 : "Not Calib. " + QString::fromStdString(axis_->NameCopy()));
  // Only Stop while the controller runs a move, or may (its motion not known); a backlash move
  // waiting for its turn leaves Move and Setup within reach. A state the axis does not know
  // changes nothing.
  const int state = axis_->GetState();
  // The range test relies on the known states being numbered without gaps from kMoving to kLocked.
  // Outside it the buttons stay as they were.
  if (state >= Axis::kMoving && state <= Axis::kLocked) {
    const bool running = motion.MayRunNow();
    btnStop->setVisible(running);
    btnMove->setVisible(!running);
    btnSetup->setVisible(!running);
  }
  // The two flags take turns, so the name colour is set once per change of calibration and not on
  // every tick. A colour given through SetNameColour therefore lasts until the calibration next
  // changes.
  if (calibrated && showCalibrated_) {
    ShowCalibratedName();
    showCalibrated_ = false;
    showNotCalibrated_ = true;
  } else if (!calibrated && showNotCalibrated_) {
    ShowNotCalibratedName();
    showNotCalibrated_ = false;
    showCalibrated_ = true;
  }
  SetStatusColour(MoveArithmetic::StatusColour(code));
}
