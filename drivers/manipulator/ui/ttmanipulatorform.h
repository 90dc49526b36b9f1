#pragma once
// The manipulator's main window. Building it builds the driver: it reads config.ini, creates the
// manipulator and loads its configuration file, and makes one move panel per axis. Its tool bar
// and menu drive the whole manipulator, a combo keeps named position presets, and a 500 ms timer
// keeps Start/Stop and the moving dialog in step with the axes and serves the two requests the
// request server may only post from its own thread (show the setup window, close).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "drivers/manipulator/core/kernel/observer.h"
#include "platform/vcl_form.h"
#include "platform/win_types.h"

class Manipulator;
class ManipulatorCalibrationWindow;
class ManipulatorSetupWindow;
class PanelMoveFramework;
class QAction;
class QComboBox;
class QMenuBar;
class QOffscreenSurface;
class QOpenGLContext;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class TAboutForm;
class TMovingDialog;
class TMoveFrameworkForm;
class TSelectConfigFileForm;
class WindowSettingsStore;

// Ownership, one rule: every widget, action and timer of the window, the moving dialog and the
// about box included, is a Qt child of the window and goes with it. What is not a child of the
// window (the driver, the panel framework, the setup and calibration windows, the configuration
// chooser shown before the window and the GL objects) sits in a unique_ptr member, released in the
// destructor in the order it spells out. Nothing is deleted by hand; other pointers only look.
class TTManipulatorForm : public platform::VclForm, public Observer {
 public:
  // host: the window told by WM_CLOSE whenever this one is closed (null for none).
  explicit TTManipulatorForm(QWidget* owner = nullptr, HWND host = nullptr);
  ~TTManipulatorForm() override;

  ManipulatorSetupWindow* GetSetupForm() const { return setup_.get(); }
  ManipulatorCalibrationWindow* GetCalibrationForm() const { return calibration_.get(); }
  Manipulator* GetManipulator() const { return manipulator_.get(); }
  PanelMoveFramework* GetPanels() const { return panels_.get(); }
  TMovingDialog* GetMovingDialog() const { return movingDialog_; }
  TSelectConfigFileForm* GetChooser() const { return chooser_.get(); }
  TAboutForm* GetAboutForm() const { return about_; }
  bool HasTrayIcon() const { return TrayIcon != nullptr; }

  // At process exit: every timer of the window and its panels stops and the manipulator is handed
  // over (to be stopped by the caller; none while a start held up beyond the start gate's bound
  // still uses it); the window stays as it is.
  std::unique_ptr<Manipulator> StopForExit();

  void LockGUI();
  void UnlockGUI();
  // Keeps the window told of a remote close, and starts the manipulator's request server.
  void InitializeServer(HWND serverWindow);
  // Only the window to tell of a remote close.
  void SetServerWindow(HWND serverWindow) { serverWindow_.store(serverWindow); }
  // Set from the request server's thread; served by the timer on the GUI thread.
  void RequestShowSetup(bool on) { showSetupRequest_.store(on); }
  void RequestClose(bool on) { closeRequest_.store(on); }
  // Tells the window's owner that a close request was served (on the GUI thread, after the timer's
  // call, with the server window): the owner shuts the driver down. Set on the GUI thread.
  std::function<void(HWND serverWindow)> OnRemoteClose;
  // Tells the window's owner of File > Exit, and of a close where no tray icon could bring the
  // window back (on the GUI thread, with the server window): true when the host ends on it. The
  // server window itself is sent nothing by the window. Set on the GUI thread.
  std::function<bool(HWND serverWindow)> OnExit;

  // Observer codes 0 (lay out), 1 (caption), 3 (reload presets), 4 (store the preset index),
  // 5 (calibration and compensation views). Other threads' notifications are carried to the GUI
  // thread.
  void Update(Parameters parameters) override;

  // Layout.
  // Sizes the window to hold the move panels.
  void ArrangePanels();
  // The usable screen height (0: the screen's); tests fix it.
  void SetFullScreenHeight(int height) { fullScreenHeight_ = height; }
  int FullScreenHeight() const;

  // Presets.
  void LoadPanelPresets();
  void ApplyPreset(const std::string& name);
  void SavePanelPreset();
  void RemovePanelPreset();
  // The preset index into the configuration file at path, or into the store of it being saved.
  void StorePresetIndex(const std::string& path, TZMIniFile* store = nullptr);

  // The compensation button shows while the manipulator's compensation mode is on (as loaded from
  // the configuration file, or as the setup page set it since) and its compensation is complete.
  void ApplyCompensationMode();
  void RefreshCalibrationWindow();
  void ResetActions();
  void AbortAll();
  void HelpClick();
  // One tick of FollowTimer (every 500 ms): the window follows the manipulator.
  void FollowManipulator();

  // How Help opens the manual (the desktop's viewer by default); tests replace it.
  using FileOpener = std::function<bool(const std::string& path)>;
  static void SetManualOpener(FileOpener opener);
  // The folder config.ini is read from: the run directory (relative configuration paths and the
  // manual are found there).
  static std::string RunDirectory();

  QMenuBar* MainMenu = nullptr;
  QWidget* ctrBar = nullptr;
  QToolBar* tbarTools = nullptr;
  QWidget* FlowPanel = nullptr;
  QAction* StartAllAction = nullptr;
  QAction* StopAllAction = nullptr;
  QAction* PauseAllAction = nullptr;
  QAction* ResumeAllAction = nullptr;
  // One of the two is shown: on switches the motors' magnetic silence on, off switches it off.
  QAction* SilenceOnAction = nullptr;
  QAction* SilenceOffAction = nullptr;
  QAction* CalibrateAction = nullptr;
  QAction* SetupAction = nullptr;
  QAction* FileExitAction = nullptr;
  QAction* AboutAction = nullptr;
  QAction* HelpAction = nullptr;
  QToolButton* tBtnCompensation = nullptr;
  QToolButton* tBtnZalar = nullptr;
  QComboBox* cboxPosition = nullptr;
  QToolButton* tBtnRemovePosition = nullptr;
  QToolButton* tBtnAddPosition = nullptr;
  QTimer* FollowTimer = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;

 protected:
  void DoClose(platform::TCloseAction& action) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void InitializeDriver();
  void CreateGLContext();
  std::string ReadConfigPath();
  void CreateAxisPanels();
  void HandleUpdate(const Parameters& parameters);
  void StartClick();
  void CalibrateClick();
  void SetupClick();
  void SetCompensationButtonVisible(bool visible);
  bool CompensationButtonWanted() const;
  void ServeMovingDialog();
  bool ConfigFileExists() const;
  // What the window keeps in the manipulator's configuration file.
  WindowSettingsStore Settings() const;
  void Inform(const std::string& text, const std::string& caption, uint32_t icon);

  HWND host_ = nullptr;
  std::unique_ptr<ManipulatorSetupWindow> setup_;
  std::unique_ptr<ManipulatorCalibrationWindow> calibration_;
  std::unique_ptr<PanelMoveFramework> panels_;
  std::unique_ptr<TSelectConfigFileForm> chooser_;
  TMovingDialog* movingDialog_ = nullptr;
  TAboutForm* about_ = nullptr;
  std::unique_ptr<Manipulator> manipulator_;
  std::atomic<bool> showSetupRequest_{false};
  std::atomic<bool> closeRequest_{false};
  std::atomic<HWND> serverWindow_{nullptr};
  // File > Exit is closing the window (the owner is told then, OnExit).
  bool exitAsked_ = false;
  QAction* compensationButtonAction_ = nullptr;
  int fullScreenHeight_ = 0;
  bool centred_ = false;
  std::unique_ptr<QOffscreenSurface> glSurface_;
  std::unique_ptr<QOpenGLContext> glContext_;
};
