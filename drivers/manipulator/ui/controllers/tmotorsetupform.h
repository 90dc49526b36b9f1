#pragma once
// The controller page of a motor driver, embedded by the axis setup window for the axis shown:
// address and group, port or PLC address, live status, limit switches, ramps, firmware and a
// read-back of the controller's parameters. The QSD, stepper-library and servo pages derive from
// it. A page changes nothing by itself: a Set button sends one value and, once the controller
// took it, stores it in the axis; a value edit stores its value in the axis when editing ends.
// Every handler asks first (boxes, input), then acts on the driver and the axis within one
// WithDriver or WithAxis, then reports: the page reaches them no other way.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "drivers/manipulator/core/motors/motor_setup_form_ptr.h"
#include "drivers/manipulator/ui/controllers/driver_access.h"
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"
#include "platform/vcl_form.h"

class PasswordGate;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;
class TPasswordDlg;
class TZMDoubleEdit;
class TZMIntegerEdit;

class TMotorSetupForm : public platform::VclForm, public MotorSetupPage {
 public:
  explicit TMotorSetupForm(QWidget* parent = nullptr);
  ~TMotorSetupForm() override;

  // Attaches the page to a driver and its axis (both may be null); the timer restarts.
  void SetMotor(MotorDriver* driver, Axis* axis) override;
  // Whether the page acts on this driver and axis now.
  bool IsAttachedTo(const MotorDriver* driver, const Axis* axis) { return access_.IsAttachedTo(driver, axis); }
  // The page's driver is going away: waits for a use of the driver or the axis under way on the
  // GUI thread (a refresh, a fill, a read-back, a write), and from then on the page touches
  // neither. The caller holds no axis lock (the use may wait for it).
  void Detach() { access_.Detach(); }

  // Edit ranges from the axis.
  virtual void UpdateLimits();
  // Reads the controller's parameters into the axis and the page and says what could not be read.
  virtual void ReadFromDevice() { ReadBack(nullptr); }
  // Fills the page from the axis and the driver.
  void ShowValues() override;

  // Conversions with the axis's gear and steps per revolution; nothing when the steps do not fit
  // 32 bits.
  std::optional<int> UnitsToSteps(double value);
  double StepsToUnits(int steps);
  double StepsToUnitsPerRevolution(int steps);
  // "The parameters were set correctly in the driver" for 0, else the problem message.
  void ShowResult(int result);

  const std::vector<int>& GetPortList() const { return portList_; }

  // Handlers.
  void btnSetMotorAddressClick();
  void btnSetMotorGroupClick();
  void ieMotorAddressAccess();
  void ieMotorGroupAccess();
  void cboxPortNoClick();
  void btnSetIPAddressClick();
  void btnSetAccelerationClick();
  void btnSetDecelerationClick();
  void deAccelerationAccess();
  void deDecelerationAccess();
  void btnReadFromDeviceClick() { ReadFromDevice(); }
  // One refresh of the status (every 300 ms while an axis is set).
  void TimerTimer();

  QGroupBox* gbHardware = nullptr;
  TZMIntegerEdit* ieMotorAddress = nullptr;
  QPushButton* btnSetMotorAddress = nullptr;
  TZMIntegerEdit* ieMotorGroup = nullptr;
  QPushButton* btnSetMotorGroup = nullptr;
  QGroupBox* gbStatus = nullptr;
  QLabel* lbStatus = nullptr;
  QLabel* lbMotorSteps = nullptr;
  QLabel* lbEncoderSteps = nullptr;
  QWidget* panelCOM = nullptr;
  QComboBox* cboxPortNo = nullptr;
  QWidget* panelTCP = nullptr;
  TZMIntegerEdit* IP1 = nullptr;
  TZMIntegerEdit* IP2 = nullptr;
  TZMIntegerEdit* IP3 = nullptr;
  TZMIntegerEdit* IP4 = nullptr;
  QPushButton* btnSetIPAddress = nullptr;
  QGroupBox* gbLimitSwitch = nullptr;
  QRadioButton* rdBtnLSOn = nullptr;
  QRadioButton* rdBtnLSOff = nullptr;
  QGroupBox* gbFirmware = nullptr;
  QLabel* labVersionFirmware = nullptr;
  QGroupBox* gbMotorSpeed = nullptr;
  TZMDoubleEdit* deAcceleration = nullptr;
  QLabel* lbAccelUnit = nullptr;
  QPushButton* btnSetAcceleration = nullptr;
  TZMDoubleEdit* deDeceleration = nullptr;
  QLabel* lbDecelUnit = nullptr;
  QPushButton* btnSetDeceleration = nullptr;
  QPushButton* btnReadFromDevice = nullptr;
  QTimer* Timer = nullptr;
  TPasswordDlg* PasswordDlg = nullptr;

  // Warnings of the writes that reach more than the page's own controller.
  static constexpr const char* kAddressWarning =
      "The new address is sent to every controller on the line: each of them takes it. Continue?";
  static constexpr const char* kGroupWarning =
      "The new logical group is sent to every controller on the line with this address, whatever its group. "
      "Continue?";

 protected:
  // What a Set button's send did: the controller's answer, or why nothing was sent.
  using Sent = std::variant<int, std::string>;

  // The page's only way to its driver and axis: act(driver, axis) runs within one held use of
  // them (a driver's end waits for it) while the page has both; false, and nothing done,
  // otherwise. act never waits for a person.
  template <typename Act>
  bool WithDriver(Act&& act) {
    return access_.WithDriver(std::forward<Act>(act));
  }
  // act(axis, driver) likewise while the page has an axis; the driver may be null.
  template <typename Act>
  bool WithAxis(Act&& act) {
    return access_.WithAxis(std::forward<Act>(act));
  }
  // act(driver, axis), either of them null, unless the page was detached.
  template <typename Act>
  bool WithAttached(Act&& act) {
    return access_.WithAttached(std::forward<Act>(act));
  }
  // Whether an act would run now: a handler that cannot act asks a person nothing.
  bool Usable() {
    return WithDriver([](MotorDriver&, Axis&) {});
  }
  bool Attached() {
    return WithAxis([](Axis&, MotorDriver*) {});
  }

  // A group box at a fixed place of the page.
  QGroupBox* Group(const char* title, int left, int top, int width, int height);
  static MotorPageUnits UnitsOf(Axis& axis);
  // The firmware caption from the axis's stored version.
  void ShowFirmware(MotorDriver& driver, Axis& axis);
  // The limit-switch buttons (events off while they are set).
  void ShowLimitSwitches(bool on);
  // The axis's limit-switch setting as the buttons show it; none while they show nothing.
  std::optional<bool> lsShown_;
  // Shows a message with the icon its caption names.
  static void Report(const motor_page::ReadBackReport& report);
  static void ShowError(const std::string& text);
  void SetGroupControlsEnabled(bool enabled);
  // The common read-back within one use, after a derived page's own reads (pageReads, given the
  // driver and axis; none for the common page alone); the message names what either could not
  // read.
  void ReadBack(const std::function<motor_page::ReadBackCollector(MotorDriver&, Axis&)>& pageReads);
  // A Set button: within one use, send sends one value (or refuses with a text, and nothing is
  // sent) and, once the controller took it (0) or with storeAlways, store stores it in the axis;
  // the refusal or the answer is shown after.
  void SendAndStore(const std::function<Sent(MotorDriver&, Axis&)>& send, const std::function<void(Axis&)>& store,
                    bool storeAlways = false);
  static constexpr const char* kWindowField = motor_page::kWindowField;
  static constexpr const char* kBackwardField = motor_page::kBackwardField;
  static constexpr const char* kForwardField = motor_page::kForwardField;
  static constexpr const char* kVelocityField = motor_page::kVelocityField;
  // The message of a value whose steps do not fit, naming the field, the value (a distance, or a
  // velocity) and the largest that fits.
  static std::string TooManyStepsText(Axis& axis, const char* field, double value, bool velocity = false);
  // A distance edit's entry: stored in the axis (set), or refused with that message and the edit
  // shows the axis's value (get) again.
  void StoreDistance(TZMDoubleEdit* edit, const char* field, int (Axis::*set)(double), double (Axis::*get)());
  // A distance's Set button: its steps sent with send and, once the controller took them, the
  // distance stored with set; a distance whose steps do not fit is refused and nothing is sent.
  void SendDistance(TZMDoubleEdit* edit, const char* field, int (MotorDriver::*send)(int), int (Axis::*set)(double));
  // Why steps per revolution would leave a distance the axis keeps with more steps than a 32-bit
  // count holds (the loader would refuse the configuration), or nothing.
  static std::optional<std::string> StepsPerRevRefusal(Axis& axis, int steps);
  // The stepper pages' steps per revolution and direction bits.
  void SendStepsPerRevolution(const QComboBox* steps);
  void StoreStepsPerRevolution(const QComboBox* steps);
  void SendDirections(const QListWidget* directions);
  void StoreDirections(const QListWidget* directions);

  // False while the page sets its own check boxes and radio buttons.
  bool eventsEnabled_ = true;

 private:
  void LimitSwitchChanged(QRadioButton* button);
  // A write every controller on the line receives: refused while an axis moves or owes a stop,
  // confirmed first, refused again when that has changed meanwhile, done with the axis's polling
  // paused, and its answer shown.
  void WriteToEveryController(const char* inMotionText, const char* warning,
                              const std::function<int(MotorDriver&)>& write);
  // The page's axis, or another of the manipulator that holds it, whose controller may be moving or
  // owes a stop (controller_change::InMotion); null when none.
  static Axis* AxisInMotion(Axis& axis);
  // The controller says it moves, read now.
  static bool ControllerMoving(MotorDriver& driver);
  // A change of which controller the page's axis talks to (port, network address, device address
  // or group), when changes says it changes anything: made with the axis's polling paused, and the
  // controller then reached is set up with the axis's settings once it answers, as at a load.
  // Refused while the axis's controller may be moving or owes a stop: showInUse shows the value in
  // use again, then inMotionText (and the owed stop named) is shown.
  void ChangeLink(const char* inMotionText, const std::function<bool(MotorDriver&)>& changes,
                  const std::function<void(MotorDriver&)>& change, const std::function<void(MotorDriver&)>& showInUse);

  std::vector<int> portList_;
  PasswordGate* lsGate_ = nullptr;
  DriverAccess access_;
};
