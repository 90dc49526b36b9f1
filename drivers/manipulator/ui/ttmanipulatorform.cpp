/*
 * Runs a manipulator's main window: it builds the tool bar, menu and preset combo, then creates
 * the driver behind them and keeps the two in step. User commands go straight to the manipulator,
 * except Start, which first applies the panels and then runs through the panels' start gate. News
 * comes back by two ways: observer notifications, carried to the GUI thread and sorted by code,
 * and a timer that polls the axes' state and the flags posted by the request server. Presets live
 * in the configuration file; the combo holds their names with the file's key numbers as item data.
 * Setup, panels and starts hold plain pointers to the manipulator, so teardown follows a strict
 * order.
 */
#include "drivers/manipulator/ui/ttmanipulatorform.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <mutex>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/file_exists.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/manipulator/config_path_rule.h"
#include "drivers/manipulator/ui/flow_layout.h"
#include "drivers/manipulator/ui/moving_dialog_plan.h"
#include "drivers/manipulator/ui/panel_layout.h"
#include "drivers/manipulator/ui/panelmoveframework.h"
#include "drivers/manipulator/ui/position_presets.h"
#include "drivers/manipulator/ui/secondary_windows.h"
#include "drivers/manipulator/ui/taboutform.h"
#include "drivers/manipulator/ui/tmoveframeworkform.h"
#include "drivers/manipulator/ui/tmovingdialog.h"
#include "drivers/manipulator/ui/tselectconfigfileform.h"
#include "drivers/manipulator/ui/window_settings_store.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/win_window.h"

namespace {

// Used twice: as the tool bar's fixed height and as the bar height given to the panel layout. The
// two must agree, or the computed window height no longer fits the panels.
constexpr int kBarHeight = 41;
// How often the window follows the manipulator (run buttons, moving dialog, requests from outside).
constexpr int kFollowPeriodMs = 500;

// Guards g_manualOpener, which is static and so shared by every window of this class.
std::mutex g_openerMutex;
TTManipulatorForm::FileOpener g_manualOpener;

bool OpenWithDesktop(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool HeadlessPlatform() {
  // Qt's name of the platform plugin in use, for example "offscreen" when the program is started
  // with -platform offscreen.
  const QString name = QGuiApplication::platformName();
  return name == "offscreen" || name == "minimal";
}

// The combo's '=' would break the preset's key in the configuration file: it is never typed in.
class SwallowEquals : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The typed text is compared, not the key code, so the test holds on keyboard layouts where
    // '=' sits on another key or needs Shift. Returning true ends the event here, before the combo
    // sees it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == "=") return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// The controls come first because InitializeDriver uses FlowPanel, the actions, the combo and the
// timer. The constructor can block in a modal dialog when no configuration path is stored, or when
// the file is not found.
TTManipulatorForm::TTManipulatorForm(QWidget* owner, HWND host) : VclForm(owner), host_(host) {
  SetCaption("Manipulator 5.0");
  BuildControls();
  InitializeDriver();
}

TTManipulatorForm::~TTManipulatorForm() {
  // No tick may run while the members below are being taken apart, since a tick reads the
  // manipulator and the setup window.
  FollowTimer->stop();
  // Before anything it uses goes; a start held up beyond the bound keeps the manipulator.
  MoveStartGate::Leftover start;
  if (panels_) start = panels_->FinishStarts();
  // The manipulator may outlive this window when a start is left over, so it must no longer hold
  // the window as an observer.
  if (manipulator_) manipulator_->Detach(this);
  if (setup_) setup_->Detach(this);
  // Setup was given both the manipulator and the panel framework and has the latter as an
  // observer, so it goes before either of them. Calibration holds the manipulator's pointer too.
  setup_.reset();
  calibration_.reset();
  // The panels show the manipulator's axes: they go before it.
  panels_.reset();
  // With a start left over, ownership moves into the function that runs after that start, which
  // then deletes the manipulator. The release leaves the member null, so the reset that follows
  // does nothing; without a leftover, that reset deletes the manipulator here.
  if (start) start.ThenRun([manipulator = manipulator_.release()] { delete manipulator; });
  manipulator_.reset();
  chooser_.reset();
  // The context is let go of while its surface still exists, then destroyed before the surface it
  // was made current on.
  if (glContext_) glContext_->doneCurrent();
  glContext_.reset();
  glSurface_.reset();
}

// Creates the widgets and wires their handlers before any driver object exists. The handlers test
// manipulator_ when they run, not when they are connected, because it is null until
// InitializeDriver makes it and again after StopForExit hands it over.
void TTManipulatorForm::BuildControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The layout must not set the window's size from its contents: ArrangePanels computes the size
  // and fixes it.
  column->setSizeConstraint(QLayout::SetNoConstraint);

  auto action = [this](const char* text, QStyle::StandardPixmap icon) {
    auto* a = new QAction(style()->standardIcon(icon), text, this);
    return a;
  };
  StartAllAction = action("Start", QStyle::SP_MediaPlay);
  ResumeAllAction = action("Resume", QStyle::SP_MediaSeekForward);
  PauseAllAction = action("Pause", QStyle::SP_MediaPause);
  StopAllAction = action("Stop", QStyle::SP_MediaStop);
  SilenceOffAction = action("Magnetic silence", QStyle::SP_MediaVolumeMuted);
  SilenceOnAction = action("Normal current", QStyle::SP_MediaVolume);
  SetupAction = action("Setup parameters", QStyle::SP_FileDialogDetailedView);
  CalibrateAction = action("Calibration", QStyle::SP_BrowserReload);
  FileExitAction = action("Exit", QStyle::SP_DialogCloseButton);
  FileExitAction->setToolTip("Close application");
  AboutAction = new QAction("About", this);
  HelpAction = new QAction("Help", this);

  MainMenu = new QMenuBar(this);
  QMenu* file = MainMenu->addMenu("File");
  file->addAction(FileExitAction);
  QMenu* process = MainMenu->addMenu("Process");
  process->addActions({PauseAllAction, ResumeAllAction, StartAllAction, StopAllAction});
  QMenu* options = MainMenu->addMenu("Options");
  options->addActions({SilenceOnAction, SilenceOffAction});
  QMenu* setup = MainMenu->addMenu("Setup");
  setup->addActions({CalibrateAction, SetupAction});
  QMenu* help = MainMenu->addMenu("Help");
  help->addActions({AboutAction, HelpAction});
  column->setMenuBar(MainMenu);

  ctrBar = new QWidget(this);
  ctrBar->setFixedHeight(kBarHeight);
  auto* barLayout = new QHBoxLayout(ctrBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  tbarTools = new QToolBar(ctrBar);
  tbarTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tbarTools->setIconSize(QSize(16, 16));
  barLayout->addWidget(tbarTools);
  tbarTools->addActions({StartAllAction, ResumeAllAction, PauseAllAction, StopAllAction});
  tbarTools->addSeparator();
  tbarTools->addActions({SilenceOffAction, SilenceOnAction});
  tbarTools->addSeparator();
  tbarTools->addAction(SetupAction);
  tbarTools->addSeparator();
  tbarTools->addAction(CalibrateAction);
  tbarTools->addSeparator();
  auto toolButton = [this](const char* text, QStyle::StandardPixmap icon, bool checkable) {
    auto* b = new QToolButton(tbarTools);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(text);
    b->setText(text);
    b->setCheckable(checkable);
    return b;
  };
  tBtnCompensation = toolButton("Compensation Move", QStyle::SP_ArrowRight, true);
  compensationButtonAction_ = tbarTools->addWidget(tBtnCompensation);
  // A widget placed in a QToolBar is shown and hidden through the action that addWidget returns,
  // not through the widget itself. It starts hidden until ApplyCompensationMode has judged the
  // compensation.
  compensationButtonAction_->setVisible(false);
  tBtnZalar = toolButton("Zalar Move", QStyle::SP_DialogResetButton, true);
  tbarTools->addWidget(tBtnZalar);
  tbarTools->addSeparator();
  cboxPosition = new QComboBox(tbarTools);
  cboxPosition->setEditable(true);
  // An editable combo completes typed text by default, ignoring case; a new name that begins like
  // a stored one would turn into the stored one.
  cboxPosition->setCompleter(nullptr);
  // Pressing Enter must not add an entry: it would have no key number as item data.
  // SavePanelPreset adds entries once the file has given them a key.
  cboxPosition->setInsertPolicy(QComboBox::NoInsert);
  cboxPosition->setFixedWidth(105);
  // The combo holds the focus and hands typed keys to its line edit itself: the filter sits on it.
  cboxPosition->installEventFilter(new SwallowEquals(cboxPosition));
  tbarTools->addWidget(cboxPosition);
  tBtnRemovePosition = toolButton("Remove position", QStyle::SP_DialogDiscardButton, false);
  tBtnAddPosition = toolButton("Add position", QStyle::SP_DialogSaveButton, false);
  tbarTools->addWidget(tBtnRemovePosition);
  tbarTools->addWidget(tBtnAddPosition);
  column->addWidget(ctrBar);

  FlowPanel = new QWidget(this);
  new FlowLayout(FlowPanel);
  column->addWidget(FlowPanel, 1);

  QObject::connect(StartAllAction, &QAction::triggered, this, [this] { StartClick(); });
  QObject::connect(StopAllAction, &QAction::triggered, this, [this] {
    if (manipulator_) manipulator_->StopAll(false);
  });
  QObject::connect(PauseAllAction, &QAction::triggered, this, [this] {
    if (manipulator_) manipulator_->PauseAll();
  });
  QObject::connect(ResumeAllAction, &QAction::triggered, this, [this] {
    if (manipulator_) manipulator_->ResumeAll();
  });
  QObject::connect(SilenceOnAction, &QAction::triggered, this, [this] {
    if (!manipulator_) return;
    manipulator_->SetMagneticSilence(true);
    SilenceOnAction->setVisible(false);
    SilenceOffAction->setVisible(true);
  });
  QObject::connect(SilenceOffAction, &QAction::triggered, this, [this] {
    if (!manipulator_) return;
    manipulator_->SetMagneticSilence(false);
    SilenceOffAction->setVisible(false);
    SilenceOnAction->setVisible(true);
  });
  QObject::connect(CalibrateAction, &QAction::triggered, this, [this] { CalibrateClick(); });
  QObject::connect(SetupAction, &QAction::triggered, this, [this] { SetupClick(); });
  QObject::connect(FileExitAction, &QAction::triggered, this, [this] {
    // The window closes, and the window's owner is told (OnExit): it decides whether the program
    // ends.
    exitAsked_ = true;
    Close();
    exitAsked_ = false;
  });
  QObject::connect(AboutAction, &QAction::triggered, this, [this] {
    if (about_) platform::ShowModalForm(*about_);
  });
  QObject::connect(HelpAction, &QAction::triggered, this, [this] { HelpClick(); });
  QObject::connect(tBtnCompensation, &QToolButton::clicked, this, [this] {
    // A checkable button flips its own mark on a click, but the new value is taken from the
    // manipulator's state. Should the two differ, the next timer tick sets the mark to what the
    // manipulator holds.
    if (manipulator_) manipulator_->SetMoveCompensation(!manipulator_->GetMoveCompensation());
  });
  QObject::connect(tBtnZalar, &QToolButton::clicked, this, [this] {
    if (manipulator_) manipulator_->SetZalarMove(!manipulator_->GetZalarMove());
  });
  // The activated signal comes only from a choice by the user, not from setCurrentIndex. Code that
  // changes the selection therefore calls ApplyPreset itself.
  QObject::connect(cboxPosition, &QComboBox::activated, this,
                   [this](int index) { ApplyPreset(cboxPosition->itemText(index).toStdString()); });
  QObject::connect(tBtnAddPosition, &QToolButton::clicked, this, [this] { SavePanelPreset(); });
  QObject::connect(tBtnRemovePosition, &QToolButton::clicked, this, [this] { RemovePanelPreset(); });

  FollowTimer = new QTimer(this);
  FollowTimer->setInterval(kFollowPeriodMs);
  QObject::connect(FollowTimer, &QTimer::timeout, this, [this] { FollowManipulator(); });

  // TrayIcon stays null where the desktop has no tray; DoClose relies on that to tell whether a
  // hidden window could be brought back.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    TrayIcon = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    TrayIcon->setToolTip("Manipulator");
    QObject::connect(TrayIcon, &QSystemTrayIcon::activated, this, [this] { Show(); });
    TrayIcon->show();
  }
}

// Creates the objects behind the controls in order of need: the panel framework before the
// manipulator whose axes it shows, the configuration before the axis panels, and the panels before
// the presets that are loaded into them.
void TTManipulatorForm::InitializeDriver() {
  CreateGLContext();
  setup_ = SecondaryWindows::MakeSetup(this);
  calibration_ = SecondaryWindows::MakeCalibration(this);
  panels_ = std::make_unique<PanelMoveFramework>(FlowPanel);
  chooser_ = std::make_unique<TSelectConfigFileForm>(nullptr);
  if (setup_) {
    setup_->Attach(this);
    // Setup has two observers: its notifications reach the panel framework directly as well as
    // this window.
    setup_->Attach(panels_.get());
  }
  panels_->Attach(this);
  // Start is greyed out while a start is under way; StartClick checks the gate again itself.
  panels_->SetOnStartBusy([this](bool busy) { StartAllAction->setEnabled(!busy); });
  // This may show the chooser modally, so the user picks a file before the manipulator is created.
  const std::string path = ReadConfigPath();

  manipulator_ = std::make_unique<Manipulator>();
  manipulator_->Attach(this);
  manipulator_->LoadConfiguration(path);
  // CreateAxisPanels and Settings read the path back from the manipulator, so it has to be set
  // before they are used below.
  manipulator_->SetConfigPath(path);
  // The qualified name calls the thread base's own Start. The thread starts only after the
  // configuration has been loaded.
  manipulator_->Zelmar::Thread::Start();

  tBtnCompensation->setChecked(manipulator_->GetMoveCompensation());
  tBtnZalar->setChecked(manipulator_->GetZalarMove());
  about_ = new TAboutForm(this, manipulator_->GetVersionText());
  TMovingDialog::Commands commands;
  commands.pauseAll = [this] { PauseAllAction->trigger(); };
  commands.resumeAll = [this] { ResumeAllAction->trigger(); };
  commands.stopAll = [this] { StopAllAction->trigger(); };
  commands.abortAll = [this] { AbortAll(); };
  movingDialog_ = new TMovingDialog(this, std::move(commands));
  ResetActions();
  CreateAxisPanels();
  LoadPanelPresets();
  if (setup_) {
    setup_->SetManipulator(manipulator_.get());
    setup_->SetFrameworkPanel(panels_.get());
  }
  ApplyCompensationMode();
  // No path at all means the choice was cancelled, which needs no message. Only a path that names
  // a missing file is reported, and the window is complete by then.
  if (!ConfigPathRule::IsNone(path) && !FileExists(path))
    platform::MessageBox(nullptr, "I can't find the configuration file in the path: " + path, "Error",
                         platform::MB_ICONERROR);
  showSetupRequest_ = false;
  closeRequest_ = false;
  serverWindow_ = nullptr;
  // Started last, so that the first tick finds the dialog, the panels and the setup window in
  // place.
  FollowTimer->start();
}

void TTManipulatorForm::CreateGLContext() {
  // Nothing draws with it; a headless platform gets none.
  if (HeadlessPlatform()) return;
  QSurfaceFormat format;
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  glSurface_ = std::make_unique<QOffscreenSurface>();
  glSurface_->setFormat(format);
  glSurface_->create();
  glContext_ = std::make_unique<QOpenGLContext>();
  glContext_->setFormat(format);
  // If any step fails, the context is dropped and the window carries on without one; the
  // destructor allows for a null context.
  if (!glSurface_->isValid() || !glContext_->create() || !glContext_->makeCurrent(glSurface_.get())) glContext_.reset();
}

std::string TTManipulatorForm::RunDirectory() {
  return std::filesystem::path(Manipulator::ConfigIniPath()).parent_path().string();
}

// Returns the stored path resolved against the run directory, or else the one picked in the
// chooser, which is then stored for the next run. If the user cancels, the result is still "none"
// and nothing is written.
std::string TTManipulatorForm::ReadConfigPath() {
  std::string stored;
  {
    // The section is held only for the read and taken again for the write. Holding it while the
    // modal chooser is open would block its other users for as long as the user thinks.
    SectionCritical::Scope section;
    // Only read: a missing config.ini is not made here (a cancelled choice leaves none).
    TZMIniFile ini(Manipulator::ConfigIniPath(), TZMIniFile::Access::ReadOnly);
    stored = ini.ReadString("Manipulator", "Path", ConfigPathRule::kNone);
  }
  std::string path = ConfigPathRule::Resolve(stored, RunDirectory());
  if (!ConfigPathRule::IsNone(path)) return path;
  platform::ShowModalForm(*chooser_);
  if (chooser_->IsPathSelected()) {
    path = chooser_->GetPath();
    SectionCritical::Scope section;
    TZMIniFile ini(Manipulator::ConfigIniPath());
    ini.WriteString("Manipulator", "Path", path);
  }
  return path;
}

// Needs the manipulator, since the configuration path is asked of it; without one the answer is
// false.
bool TTManipulatorForm::ConfigFileExists() const { return manipulator_ != nullptr && Settings().Exists(); }

void TTManipulatorForm::ResetActions() {
  StartAllAction->setVisible(true);
  StopAllAction->setVisible(false);
  PauseAllAction->setVisible(false);
  ResumeAllAction->setVisible(false);
  SilenceOnAction->setVisible(true);
  SilenceOffAction->setVisible(false);
}

void TTManipulatorForm::CreateAxisPanels() {
  const std::string path = manipulator_->GetConfigPath();
  const int n = manipulator_->AxisCount();
  for (int i = 0; i < n; ++i)
    if (Axis* axis = manipulator_->GetAxis(i)) panels_->AddAxisPanel(axis, path);
}

void TTManipulatorForm::SetCompensationButtonVisible(bool visible) {
  // The timer asks for this on each tick, so an unchanged state must return here; otherwise the
  // window would be laid out again twice a second.
  if (compensationButtonAction_->isVisible() == visible) return;
  compensationButtonAction_->setVisible(visible);
  // One more button: the window widens rather than hiding the presets' buttons in the overflow.
  ArrangePanels();
}

bool TTManipulatorForm::CompensationButtonWanted() const {
  return manipulator_ && manipulator_->GetModeCompensation() && manipulator_->IsCompensationComplete();
}

void TTManipulatorForm::ApplyCompensationMode() {
  if (!manipulator_) return;
  // Judged now, not at the manipulator thread's next step: the axes may have just been loaded,
  // added or removed.
  manipulator_->CheckCompensationComplete();
  // The setup page shows the mode the manipulator holds (the saved one, or as the page last set
  // it); an incomplete compensation only hides the button and leaves the mode as it is.
  if (setup_) {
    if (manipulator_->GetModeCompensation())
      setup_->SetCompensationModeOn();
    else
      setup_->SetCompensationModeOff();
  }
  SetCompensationButtonVisible(CompensationButtonWanted());
}

// The height left for the tool bar and panels. With 1040 pixels available, a 30 pixel title bar
// and a 22 pixel menu, the result is 1040 - 30 - 22 = 988. A positive height set by
// SetFullScreenHeight is returned as it is.
int TTManipulatorForm::FullScreenHeight() const {
  if (fullScreenHeight_ > 0) return fullScreenHeight_;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const int available = s ? s->availableGeometry().height() : 768;
  return available - style()->pixelMetric(QStyle::PM_TitleBarHeight) - MainMenu->sizeHint().height();
}

void TTManipulatorForm::ArrangePanels() {
  std::vector<PanelLayout::Size> sizes;
  if (panels_) panels_->ForEachPanel([&](TMoveFrameworkForm* panel) { sizes.push_back({panel->width(), panel->height()}); });
  // Starts from the panels' present sizes and the window's present width. Before the framework
  // exists the list is empty.
  const PanelLayout::Result r = PanelLayout::Arrange(sizes, width(), kBarHeight, FullScreenHeight());
  // The tool bar is no main window's: its overflow mark cannot open, so every button must fit.
  const int width = std::max(r.clientWidth, tbarTools->sizeHint().width());
  // FullScreenHeight took the menu's height off, so the layout knows nothing of it and it is added
  // back here. The fixed size also keeps the user from resizing the window.
  setFixedSize(width, r.clientHeight + MainMenu->sizeHint().height());
}

void TTManipulatorForm::Update(Parameters parameters) {
  if (!platform::IsGuiThread()) {
    // A save's store is gone once the save has ended: from another thread the index goes into
    // the file itself, later.
    parameters.Store = nullptr;
    // The pointer turns null if the window is destroyed before the queued call runs; the late
    // notification is then dropped.
    QPointer<TTManipulatorForm> self(this);
    platform::RunOnGui([self, parameters] {
      if (self) self->HandleUpdate(parameters);
    });
    return;
  }
  HandleUpdate(parameters);
}

void TTManipulatorForm::HandleUpdate(const Parameters& p) {
  switch (p.Code) {
    case Parameters::kLayoutMovePanels: ArrangePanels(); break;
    case Parameters::kCaption: SetCaption(p.Text); break;
    case Parameters::kReloadPresets: LoadPanelPresets(); break;
    case Parameters::kConfigurationSaved: StorePresetIndex(p.Text2, p.Store); break;
    case Parameters::kRefreshCalibration:
      RefreshCalibrationWindow();
      ApplyCompensationMode();
      break;
    default: break;
  }
}

// Fills the combo from the configuration file and applies the preset marked as current. When the
// presets cannot be read, the combo keeps what it had.
void TTManipulatorForm::LoadPanelPresets() {
  if (!manipulator_) return;
  const auto presets = Settings().ReadPresets();
  if (!presets) return;
  if (!presets->warning.empty()) Inform(presets->warning, "Warning", platform::MB_ICONWARNING);
  cboxPosition->clear();
  for (const auto& e : presets->entries) cboxPosition->addItem(QString::fromStdString(e.name), e.key);
  const int index = presets->currentIndex;
  // An index outside the list selects nothing: with three entries, 2 picks the last and 3 becomes
  // -1. The text is then empty and ApplyPreset returns at once. Setting -1 is needed because Qt
  // selects the first item added to an empty combo.
  cboxPosition->setCurrentIndex(index >= 0 && index < cboxPosition->count() ? index : -1);
  ApplyPreset(cboxPosition->currentText().toStdString());
}

void TTManipulatorForm::ApplyPreset(const std::string& name) {
  if (name.empty() || !manipulator_ || !panels_) return;
  const std::string path = manipulator_->GetConfigPath();
  panels_->ForEachPanel([&](TMoveFrameworkForm* panel) { panel->LoadPreset(path, name); });
}

void TTManipulatorForm::Inform(const std::string& text, const std::string& caption, uint32_t icon) {
  platform::MessageBox(nullptr, text, caption, icon);
}

// The checks come before any write: the name, then the file, then room for one more preset. A
// refusal therefore leaves both the file and the combo untouched.
void TTManipulatorForm::SavePanelPreset() {
  const std::string name = cboxPosition->currentText().toStdString();
  if (name.empty() || !manipulator_ || !panels_) return;
  if (auto problem = PositionPresets::NameProblem(name)) return Inform(*problem, "Error", platform::MB_ICONERROR);
  WindowSettingsStore settings = Settings();
  const std::string& path = settings.Path();
  if (!settings.Exists())
    return Inform("The preset \"" + name + "\" cannot be saved: the manipulator has no configuration file (" + path +
                      "). Save the configuration first.",
                  "Error", platform::MB_ICONERROR);
  const std::optional<std::string> full = settings.PresetsFullProblem();
  // A full list stops only new names; saving again under a listed name takes no further place.
  // Case counts, so "Home" and "home" are two presets.
  if (full && cboxPosition->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
    return Inform(*full, "Error", platform::MB_ICONERROR);
  panels_->ForEachPanel([&](TMoveFrameworkForm* panel) { panel->SavePreset(path, name); });
  const WindowSettingsStore::Added added = settings.AddPreset(name);
  // Saving over a listed preset reports nothing added, so the combo does not get the name twice.
  if (added.added) cboxPosition->addItem(QString::fromStdString(name), added.key);
  Inform("Configuration panels has been saved as " + name, "Information", platform::MB_ICONINFORMATION);
}

void TTManipulatorForm::RemovePanelPreset() {
  const std::string name = cboxPosition->currentText().toStdString();
  if (name.empty() || !manipulator_ || !ConfigFileExists()) return;
  const int index = cboxPosition->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return;
  // The key is read before the item is removed, because its data goes with it.
  const int key = cboxPosition->itemData(index).toInt();
  cboxPosition->removeItem(index);
  cboxPosition->setCurrentIndex(cboxPosition->count() > 0 ? 0 : -1);
  // The first remaining preset takes over and its values are loaded into the panels. With none
  // left the text is empty and the panels keep their values.
  ApplyPreset(cboxPosition->currentText().toStdString());
  // The panels erase their values for this preset through the same open file that the store hands
  // to the callback.
  const std::vector<PositionPresets::Entry> left = Settings().RemovePreset(key, [&](TZMIniFile& ini) {
    panels_->ForEachPanel([&](TMoveFrameworkForm* panel) { panel->ErasePreset(&ini, name); });
  });
  // The entries now stand under new key numbers.
  for (int i = 0; i < cboxPosition->count(); ++i)
    for (const auto& e : left)
      if (e.name == cboxPosition->itemText(i).toStdString()) cboxPosition->setItemData(i, e.key);
  Inform("Configuration panel " + name + " has been removed", "Information", platform::MB_ICONINFORMATION);
}

void TTManipulatorForm::StorePresetIndex(const std::string& path, TZMIniFile* store) {
  if (store != nullptr)
    WindowSettingsStore::WriteCurrentPresetIndex(*store, cboxPosition->currentIndex());
  else
    WindowSettingsStore(path).WriteCurrentPresetIndex(cboxPosition->currentIndex());
}

// Built anew on each call, so it follows a change of the manipulator's configuration path. Without
// a manipulator the path is empty.
WindowSettingsStore TTManipulatorForm::Settings() const {
  return WindowSettingsStore(manipulator_ ? manipulator_->GetConfigPath() : std::string());
}

void TTManipulatorForm::RefreshCalibrationWindow() {
  if (!calibration_) return;
  platform::VclForm* form = calibration_->Form();
  // A visible window is given the manipulator and shown again; a hidden one only gets the pointer,
  // so that a refresh does not pop it up.
  if (form != nullptr && form->Visible())
    CalibrateClick();
  else
    calibration_->SetManipulator(manipulator_.get());
}

// Applies the panels' settings first, then hands Run to the start gate. The closing step shuts a
// moving dialog that is still open, if the window is still there.
void TTManipulatorForm::StartClick() {
  if (!manipulator_ || !panels_) return;
  MoveStartGate& starts = panels_->Starts();
  if (starts.Busy()) return;  // the start under way is the one asked for
  panels_->ApplyAll();
  // Run gets a plain pointer, not the window. That is why the destructor and StopForExit call
  // FinishStarts before they give up the manipulator.
  Manipulator* manipulator = manipulator_.get();
  QPointer<TTManipulatorForm> self(this);
  starts.Start([manipulator] { manipulator->Run(); },
               [self] {
                 if (self && self->movingDialog_ && self->movingDialog_->Visible()) self->movingDialog_->Close();
               });
}

void TTManipulatorForm::CalibrateClick() {
  if (!calibration_) return Inform(SecondaryWindows::kCalibrationMissing, "Information", platform::MB_ICONINFORMATION);
  calibration_->SetManipulator(manipulator_.get());
  if (platform::VclForm* form = calibration_->Form()) form->Show();
}

void TTManipulatorForm::SetupClick() {
  if (!setup_) return Inform(SecondaryWindows::kSetupMissing, "Information", platform::MB_ICONINFORMATION);
  if (platform::VclForm* form = setup_->Form()) form->Show();
}

void TTManipulatorForm::AbortAll() {
  if (manipulator_) manipulator_->AbortAll();
}

void TTManipulatorForm::SetManualOpener(FileOpener opener) {
  std::lock_guard<std::mutex> hold(g_openerMutex);
  // An empty opener brings back the desktop's viewer, since HelpClick falls back to it.
  g_manualOpener = std::move(opener);
}

void TTManipulatorForm::HelpClick() {
  const std::string path = (std::filesystem::path(RunDirectory()) / "Manual.pdf").string();
  if (!FileExists(path)) {
    platform::MessageBox(Handle(), "I can't find the instruction file in the path " + path, "Warning",
                         platform::MB_ICONWARNING);
    return;
  }
  FileOpener opener;
  {
    std::lock_guard<std::mutex> hold(g_openerMutex);
    // Copied under the lock and called after it is released: an opener that calls SetManualOpener
    // would otherwise lock the same mutex twice, and a slow one would hold up other threads.
    opener = g_manualOpener;
  }
  if (opener)
    opener(path);
  else
    OpenWithDesktop(path);
}

std::unique_ptr<Manipulator> TTManipulatorForm::StopForExit() {
  // findChildren searches the whole tree below the window, so timers owned by the panels inside
  // FlowPanel are found too.
  for (QTimer* timer : findChildren<QTimer*>()) timer->stop();
  // A start under way still uses the manipulator; one held up beyond the bound keeps it, left to
  // the process's end.
  const bool startLeft = panels_ && panels_->FinishStarts();
  if (movingDialog_) movingDialog_->SpinnerTimer->stop();
  if (manipulator_) manipulator_->Detach(this);
  if (startLeft) {
    (void)manipulator_.release();
    return nullptr;
  }
  // The member is null from here on, so the handlers that test it do nothing if the window is
  // still clicked.
  return std::move(manipulator_);
}

void TTManipulatorForm::LockGUI() { setEnabled(false); }
void TTManipulatorForm::UnlockGUI() { setEnabled(true); }

void TTManipulatorForm::InitializeServer(HWND serverWindow) {
  // Stored before the server starts, so a close request that arrives at once already finds the
  // window it is to be answered with.
  serverWindow_.store(serverWindow);
  if (manipulator_) manipulator_->StartServer();
}

// Takes one snapshot of the axes' flags, lets MovingDialogPlan decide from it and from whether the
// dialog is open, and carries out the steps in the order given.
void TTManipulatorForm::ServeMovingDialog() {
  if (!movingDialog_ || !manipulator_) return;
  std::vector<MovingDialogPlan::AxisFlags> axes;
  const int n = manipulator_->AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* a = manipulator_->GetAxis(i);
    if (a == nullptr) continue;
    axes.push_back({a->GetState(), a->IsPaused(), a->IsMoveLoading(), a->IsDecelerating(), a->Motion().NotKnown()});
  }
  const auto decision = MovingDialogPlan::Decide(axes, manipulator_->GetState(), movingDialog_->Visible());
  for (MovingDialogPlan::Step step : decision.steps) {
    switch (step) {
      case MovingDialogPlan::Step::kShow: movingDialog_->Show(); break;
      case MovingDialogPlan::Step::kShowLoading: movingDialog_->ShowLoading(); break;
      case MovingDialogPlan::Step::kClose: movingDialog_->Close(); break;
      case MovingDialogPlan::Step::kShowStopped: movingDialog_->ShowStopped(); break;
      case MovingDialogPlan::Step::kShowMoving: movingDialog_->ShowMoving(false); break;
      case MovingDialogPlan::Step::kShowDecelerating: movingDialog_->ShowMoving(true); break;
    }
  }
  if (StartAllAction->isVisible() != decision.startVisible) StartAllAction->setVisible(decision.startVisible);
  // Stop is the opposite of Start: when both are visible, or both hidden, the equality holds and
  // Stop is switched. In step, neither is touched, which spares the tool bar a relayout on each
  // tick.
  if (StopAllAction->isVisible() == decision.startVisible) StopAllAction->setVisible(!decision.startVisible);
}

void TTManipulatorForm::FollowManipulator() {
  // Choosing a preset loads values into the panels, so the combo is locked while the manipulator
  // moves or is paused.
  cboxPosition->setEnabled(!(manipulator_ && (manipulator_->IsMoving() || manipulator_->IsPaused())));
  if (manipulator_) {
    // setChecked does not emit clicked, so this copies the state without sending a command back to
    // the manipulator.
    tBtnCompensation->setChecked(manipulator_->GetMoveCompensation());
    tBtnZalar->setChecked(manipulator_->GetZalarMove());
  }
  SetCompensationButtonVisible(CompensationButtonWanted());
  ServeMovingDialog();
  if (showSetupRequest_.load() && setup_) {
    platform::VclForm* form = setup_->Form();
    if (form != nullptr && !form->Visible()) {
      showSetupRequest_ = false;
      setup_->RefreshView();
      form->Show();
    }
  }
  // The exchange comes first in the test, so a request is used up even when no handler is set and
  // cannot fire later. Reading and clearing in one step also keeps a request posted in between
  // from being lost.
  if (closeRequest_.exchange(false) && OnRemoteClose) {
    // Outside this window's own timer call: the owner may delete the window.
    platform::RunOnGui([close = OnRemoteClose, server = serverWindow_.load()] { close(server); });
  }
}

void TTManipulatorForm::DoClose(platform::TCloseAction& action) {
  // The window only hides: the driver goes on. The window it was made for (its host's) is told of
  // every close by WM_CLOSE, and that program decides. The window that started the request server
  // is sent WM_CLOSE only by the remote close: a host whose window closes on it is not ended by a
  // click here. Exit (or any close where no tray icon could bring the window back) is told to the
  // window's owner, which tells the host in a way of its own if the host ends on it. Where no tray
  // icon and no host could bring the window back, it is minimised instead.
  const bool exit = exitAsked_ || TrayIcon == nullptr;
  const bool hostEnds = exit && OnExit && OnExit(serverWindow_.load());
  // With a tray icon, a plain click on the close box hides the window and OnExit is not called.
  // With no tray icon, OnExit is asked; if it returns false and there is no host, the window is
  // minimised.
  action = TrayIcon != nullptr || hostEnds || host_ != nullptr ? platform::TCloseAction::caHide
                                                                : platform::TCloseAction::caMinimize;
  VclForm::DoClose(action);
  // Posted, not sent: the host handles the message from its own queue, after this close has moved
  // on.
  if (host_ != nullptr) platform::PostMessage(host_, platform::WM_CLOSE, 0, 0);
}

void TTManipulatorForm::showEvent(QShowEvent* e) {
  VclForm::showEvent(e);
  // Spontaneous events come from the window system, such as a restore after minimising. Centring
  // happens once, so a window brought back from the tray stays where the user left it.
  if (e->spontaneous() || centred_) return;
  centred_ = true;
  // For an 800 x 600 window in a 1920 x 1040 area starting at 0,0, the centres are (959, 519) and
  // (399, 299), so it moves to (560, 220).
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}
