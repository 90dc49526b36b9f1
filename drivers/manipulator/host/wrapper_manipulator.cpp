/*
 * Carries a host's calls, by axis index or by name, to one manipulator and turns the outcome into
 * integer codes, 1 for done and mostly -1 for refused. Setters and readers go through Lock, which
 * takes the wrapper's lock and then a shared hold on the axes; runs and stops take the shared hold
 * alone. A target, velocity or direction is just stored on its axis, and a later RunAll or
 * MoveAxis starts the motion. After a failed version check there is no manipulator, so the public
 * operations test for it before they use it.
 */
#include "drivers/manipulator/host/wrapper_manipulator.h"

#include <charconv>
#include <cmath>

#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/axis/travel_rules.h"
#include "drivers/manipulator/core/manipulator/move_request_check.h"
#include "platform/dialog_service.h"
#include "platform/text_fields.h"

// Holds the wrapper's lock for one operation, and the manipulator's axes against deletion.
class WrapperManipulator::Lock {
 public:
  explicit Lock(WrapperManipulator* w) : w_(w) {
    // The wrapper's lock comes first and the axes second, the same order for each operation that
    // uses this class. Without a manipulator axes_ stays empty, and the wrapper's lock is held
    // alone.
    w_->Zelmar::RWSync::Lock(0);
    if (w_->manipulator_) axes_ = w_->manipulator_->ShareAxes();
  }
  ~Lock() {
    // Calling unlock() on a shared_lock that holds nothing throws, which would end the program
    // from a destructor. The explicit release also keeps the reverse order: left to the member's
    // own destructor, the axes would be freed after the wrapper's lock.
    if (axes_.owns_lock()) axes_.unlock();
    w_->Zelmar::RWSync::Unlock();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  WrapperManipulator* w_;
  std::shared_lock<std::shared_mutex> axes_;
};

namespace {

bool SplitVersion(const AnsiString& text, int* major, int* minor) {
  const size_t first = text.find('.');
  if (first == AnsiString::npos) return false;
  const size_t second = text.find('.', first + 1);
  const AnsiString a = text.substr(0, first);
  // For "2.10.7" the dots are at 1 and 4, so the minor is the 4 - 1 - 1 = 2 characters "10" and
  // the rest is ignored. With a single dot the minor runs to the end of the text.
  const AnsiString b = text.substr(first + 1, second == AnsiString::npos ? AnsiString::npos : second - first - 1);
  auto parse = [](const AnsiString& s, int* out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    // The number must fill its field: from_chars alone would accept "3b" as 3.
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
  };
  return parse(a, major) && parse(b, minor);
}

bool IsRotary(Axis* axis) { return dynamic_cast<RotatoricAxis*>(axis) != nullptr; }

// Calls f(axis, i) for each of the first count indices that has an axis; -1 without a manipulator
// or a record array, else 1.
template <typename F>
int32_t ForEachAxis(Manipulator* manipulator, const void* records, int32_t count, F f) {
  // Just one array is checked here, so a caller with several checks the others itself. A count of
  // 0 still answers 1, and records whose index has no axis are left as the host passed them.
  if (manipulator == nullptr || records == nullptr) return -1;
  for (int i = 0; i < count; ++i)
    if (Axis* axis = manipulator->GetAxis(i)) f(axis, i);
  return 1;
}

}  // namespace

bool WrapperManipulator::VersionSatisfies(const AnsiString& wrapper, const AnsiString& required) {
  int wMajor = 0, wMinor = 0, rMajor = 0, rMinor = 0;
  if (!SplitVersion(wrapper, &wMajor, &wMinor) || !SplitVersion(required, &rMajor, &rMinor)) return false;
  // A higher major in the wrapper outweighs the minor: 3.0 satisfies 2.9. With equal majors the
  // minor decides: 2.4 satisfies 2.3 but not 2.5.
  return rMajor < wMajor || (rMajor == wMajor && wMinor >= rMinor);
}

int32_t WrapperManipulator::AxisStatusCode(int state, int driverStatus, const KnownMotion& motion) {
  using DriverStatus::Class;
  // Later rules win: the state, then what the driver status says, then a motion not known (never
  // at rest), then a lost line (the state's, or a controller that left an exchange unanswered).
  int32_t code = OutsideStatus::kAxisOther;
  if (Axis::IsMovingState(state)) code = OutsideStatus::kAxisMoving;
  if (state == Axis::kFinished || state == Axis::kStopped) code = OutsideStatus::kAxisIdle;
  switch (DriverStatus::Classify(driverStatus)) {
    case Class::kProtection: case Class::kSwitchReached: case Class::kOnSwitch: case Class::kLocked:
      code = OutsideStatus::kAxisLimit;
      break;
    case Class::kFault: case Class::kReset: code = OutsideStatus::kAxisFault; break;
    // Both keep the code the state gave. A lost line must wait until after the motion rule, which
    // would otherwise overwrite it with moving.
    case Class::kNoCommunication: case Class::kOther: break;
  }
  // This hides idle, limit and fault alike: an axis in state kFinished whose motion is not known
  // is told as moving, so a host waiting for idle goes on waiting.
  if (motion.NotKnown()) code = OutsideStatus::kAxisMoving;
  if (state == Axis::kNoCommunication || driverStatus == DriverStatus::kNoCommunication)
    code = OutsideStatus::kAxisNoCommunication;
  return code;
}

WrapperManipulator::WrapperManipulator() {
  // A virtual call made during construction resolves to this class's own override, even if a
  // further class derives from it.
  if (!VersionSatisfies(version_, GetInterfaceVersion())) {
    platform::MessageBox(nullptr,
                         "Version of Kinetra.DLL driver  does not implement fully abstract interface. The "
                         "application will be closed",
                         "Error", platform::MB_ICONERROR);
    return;
  }
  manipulator_ = std::make_unique<Manipulator>();
  manipulator_->Attach(this);
  setupWindow_ = ObjectInterfaceWindows::MakeSetup(manipulator_.get(), this);
  calibrationWindow_ = ObjectInterfaceWindows::MakeCalibration(manipulator_.get(), nullptr);
  // Started last, so that the thread begins with the observer attached and both windows made.
  manipulator_->Zelmar::Thread::Start();
}

WrapperManipulator::~WrapperManipulator() {
  // The windows were made with the bare manipulator pointer, so they go before the manipulator
  // does; the observer is detached while the manipulator still exists.
  calibrationWindow_.reset();
  setupWindow_.reset();
  if (manipulator_) manipulator_->Detach(this);
  manipulator_.reset();
}

void WrapperManipulator::Update(Parameters parameters) {
  // The window may be missing: the constructor attaches the observer before it makes the windows,
  // and the destructor drops them before it detaches.
  if (parameters.Code == Parameters::kRefreshCalibration && calibrationWindow_) calibrationWindow_->Refresh();
}

int32_t WrapperManipulator::SetAxisTarget(double position, int32_t index) {
  Lock lock(this);
  if (!manipulator_) return 1;
  Axis* axis = manipulator_->GetAxis(index);
  if (axis == nullptr) return 1;
  // Not a number: nothing is stored, so a later run cannot take it for a place to go.
  if (!std::isfinite(position)) return -1;
  // The way to go is measured on the folded reading, which is the scale the host's position is in,
  // and then added to the raw one. With raw 725, folded 5 and a request of 350 the plain way is
  // 345, so the stored target is 1070. Storing 350 itself would send the axis back over its
  // earlier turns.
  const double raw = axis->GetPosition(true);
  const double folded = axis->GetPosition(false);
  const double way = IsRotary(axis) && axis->GetShorterRoad()
                         ? TravelRules::ShorterDistance(folded, position, axis->GetMinPosition(), axis->GetMaxPosition())
                         : position - folded;
  axis->SetTargetPosition(raw + way);
  // A target ends an earlier SetAxisContinuous, so the next run heads for the position.
  axis->SetContinuousMove(false);
  return 1;
}

int32_t WrapperManipulator::SetAxisVelocity(double velocity, int32_t index) {
  Lock lock(this);
  Axis* axis = manipulator_ ? manipulator_->GetAxis(index) : nullptr;
  if (axis == nullptr) return 1;
  if (!std::isfinite(velocity)) return -1;
  // The answer is 1 even if the clamp changed the value, so a host that needs the velocity in
  // force reads it back with ReadPositions.
  axis->SetVelocity(MoveRequestCheck::ClampVelocity(axis, velocity));
  return 1;
}

int32_t WrapperManipulator::SetAxisContinuous(int32_t direction, int32_t index) {
  platform::HeldNotices notices;  // the key's save is reported once the wrapper's lock is free
  // Declared after the notices on purpose: locals are destroyed in reverse order, so the lock is
  // released before the held notices are.
  Lock lock(this);
  Axis* axis = manipulator_ ? manipulator_->GetAxis(index) : nullptr;
  if (axis == nullptr) return 1;
  axis->SetContinuousMove(true);
  // A direction of 0 counts as positive.
  axis->SaveDirectionConst(direction >= 0);  // also rewrites the key in the configuration file
  return 1;
}

// The runs may ask the user (a move's confirmation, a refusal), which is answered on the GUI
// thread: they hold only the axes, not the wrapper's lock, which a host's GUI thread may want
// meanwhile for any other operation.
int32_t WrapperManipulator::RunAll(int32_t skipConfirmation) {
  if (!manipulator_) return -1;
  platform::NoticesWithoutWaiting notices;  // a refusal is answered at once, its message stays on screen
  auto axes = manipulator_->ShareAxes();
  // The choice is kept in the manipulator rather than passed to Run, so it must be set first. It
  // outlasts this call until another run sets it or CommandedAxis resets it.
  manipulator_->SetSkipMoveConfirmation(skipConfirmation != 0);
  return manipulator_->Run() ? 1 : -1;
}

Axis* WrapperManipulator::CommandedAxis(const AnsiString& name) {
  // Takes back the skipping an earlier RunAll may have left, even if the name then matches no
  // axis. manipulator_ is used unchecked here, so callers test it beforehand.
  manipulator_->SetSkipMoveConfirmation(false);
  Axis* axis = manipulator_->FindAxisByName(name);
  if (axis != nullptr) axis->ClearStartDependentsAfterMove();
  return axis;
}

int32_t WrapperManipulator::MoveAxis(AnsiString name) {
  if (!manipulator_) return -1;
  platform::NoticesWithoutWaiting notices;
  auto axes = manipulator_->ShareAxes();
  Axis* axis = CommandedAxis(name);
  // An unknown name and a refused start both give -1; the host can't tell them apart from the
  // code.
  return axis != nullptr && manipulator_->StartAxis(axis) ? 1 : -1;
}

int32_t WrapperManipulator::StopAll() {
  if (!manipulator_) return 1;
  auto axes = manipulator_->ShareAxes();
  // No result is taken from the stop, so 1 says that it was ordered, not that the axes stand.
  manipulator_->StopAll(false);
  return 1;
}

int32_t WrapperManipulator::StopAxis(AnsiString name) {
  if (!manipulator_) return -1;
  auto axes = manipulator_->ShareAxes();
  Axis* axis = CommandedAxis(name);
  // Through the axis: its dependants stop with it, decelerating only where the axis decides so.
  return axis != nullptr && axis->Stop(false) == MotorDriver::kDone ? 1 : -1;
}

int32_t WrapperManipulator::SetCurrentFlags(const char* flags, int32_t count) {
  Lock lock(this);
  if (!manipulator_ || flags == nullptr) return -1;
  int result = 2;
  int failures = 0;
  const int n = manipulator_->AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* axis = manipulator_->GetAxis(i);
    if (axis == nullptr) continue;
    // The flag is the inverse of magnetic silence: 0 turns silence on, another value turns it off.
    // GetCurrentFlags inverts it the same way, so what it reads can be written back.
    if (i < count) result = axis->SetMagneticSilence(flags[i] == 0);
    if (result != 0) ++failures;
  }
  return failures == 0 ? 1 : -1;
}

int32_t WrapperManipulator::GetCurrentFlags(char* flags, int32_t count) {
  Lock lock(this);
  if (!manipulator_ || flags == nullptr) return -1;
  // Runs to the host's count, and an entry whose index has no axis keeps its old value.
  for (int i = 0; i < count; ++i) {
    Axis* axis = manipulator_->GetAxis(i);
    if (axis != nullptr) flags[i] = axis->IsMagneticSilence() ? 0 : 1;
  }
  return 1;
}

int32_t WrapperManipulator::ReadPositions(double* positions, double* targets, double* velocities, int32_t count) {
  Lock lock(this);
  // ForEachAxis checks positions alone, so the other two arrays are checked here.
  if (targets == nullptr || velocities == nullptr) return -1;
  return ForEachAxis(manipulator_.get(), positions, count, [&](Axis* axis, int i) {
    positions[i] = axis->GetPosition(false);
    targets[i] = axis->GetTargetPosition(false);
    velocities[i] = axis->GetVelocity();
  });
}

int32_t WrapperManipulator::GetAxesInfo(AxisInfoRecord* records, int32_t count) {
  Lock lock(this);
  return ForEachAxis(manipulator_.get(), records, count, [&](Axis* axis, int i) {
    AxisInfoRecord& r = records[i];
    AnsiString unit;
    axis->GetPositionUnit(&unit);
    platform::CopyToField(r.name, sizeof r.name, axis->GetName());
    platform::CopyToField(r.positionUnit, sizeof r.positionUnit, unit);
    platform::CopyToField(r.positionUnit2, sizeof r.positionUnit2, unit);
    r.linear = IsRotary(axis) ? 0 : 1;
    r.minPosition = axis->GetMinPosition();
    r.maxPosition = axis->GetMaxPosition();
    r.moveLoading = axis->IsMoveLoading() ? 1 : 0;
    r.directionConst = axis->GetDirectionConst() ? 1 : 0;
  });
}

int32_t WrapperManipulator::CalibrateAxis(int32_t index) {
  Lock lock(this);
  Axis* axis = manipulator_ ? manipulator_->GetAxis(index) : nullptr;
  if (axis == nullptr) return 1;
  // The answer is 1 even when nothing starts. GetAxesStatus tells the same condition as
  // calibrationAvailable, so a host can ask beforehand.
  if (axis->GetVisualAutoCalibration()) axis->StartAutoCalibration();
  return 1;
}

int32_t WrapperManipulator::GetAxesStatus(AxisStatusRecord* records, int32_t count) {
  Lock lock(this);
  return ForEachAxis(manipulator_.get(), records, count, [&](Axis* axis, int i) {
    AxisStatusRecord& r = records[i];
    const int state = axis->GetState();
    const KnownMotion motion = axis->Motion();
    // Code and text are both made from this shown status, so that they can't contradict each other
    // within a record.
    const int status = motion.ShownStatus(axis->GetDriverStatus());
    r.code = AxisStatusCode(state, status, motion);
    AnsiString text = axis->StatusText(status);
    platform::CopyToField(r.text, sizeof r.text, text.empty() ? AnsiString("Unknown") : text);
    r.calibrationAvailable = axis->GetVisualAutoCalibration() ? 1 : 0;
    r.rotary = IsRotary(axis) ? 1 : 0;
    r.calibrated = axis->IsCalibrated() ? 1 : 0;
    // Being stopped is not enough: a kStopped axis whose move was not completed gives 0, and so
    // does a kFinished one not known to be at rest.
    r.arrived = (state == Axis::kFinished || state == Axis::kStopped) && axis->IsMoveCompleted() && motion.AtRest() ? 1 : 0;
  });
}

int32_t WrapperManipulator::GetAxesCount(int32_t* count) {
  Lock lock(this);
  if (count == nullptr) return -1;
  *count = manipulator_ ? manipulator_->AxisCount() : 0;
  // Without a manipulator the host gets both a count of 0 and the answer -1.
  return manipulator_ ? 1 : -1;
}

int32_t WrapperManipulator::GetState(int32_t* value) {
  Lock lock(this);
  if (value == nullptr) return -1;
  if (!manipulator_) return -1;
  // The value is a question as well as the answer: 1 on entry asks for the servo value of axis 0,
  // anything else for the manipulator's state. A host must set it before each call, since an
  // answer of 1 left in it would change the next question.
  if (*value == 1) {
    Axis* first = manipulator_->GetAxis(0);
    *value = first != nullptr ? first->ReadServoValue() : -1;
  } else {
    *value = manipulator_->GetState();
  }
  return 1;
}

// What loading and saving have to tell is shown once the wrapper's lock is free again.
int32_t WrapperManipulator::LoadConfiguration(char* path) {
  platform::HeldNotices notices;
  Lock lock(this);
  if (!manipulator_ || path == nullptr) return -1;
  // The manipulator reports success as 0, the interface as 1.
  return manipulator_->LoadConfiguration(path) == 0 ? 1 : -1;
}

int32_t WrapperManipulator::SaveConfiguration(char* path) {
  platform::HeldNotices notices;
  Lock lock(this);
  if (!manipulator_ || path == nullptr) return -1;
  return manipulator_->SaveConfiguration(path) == 0 ? 1 : -1;
}

AnsiString WrapperManipulator::GetConfigPath() {
  Lock lock(this);
  // The text is returned by value, and the result is built before the lock is released.
  return manipulator_ ? manipulator_->GetConfigPath() : AnsiString();
}
