#pragma once
// The arithmetic and texts of the motor-controller pages, apart from their windows.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/axis/step_rules.h"

// Axis units against motor steps, as the pages convert them: the step rules of the axis's gear,
// steps per revolution and units per revolution (Axis::GetUnitsPerRevolution, 360 on a rotary
// axis). Every conversion of a page takes that one value, the read-back speed as well, whatever
// the axis's kind: a page counts the steps its axis counts.
struct MotorPageUnits {
  double gear = 1.0;
  int stepsPerRevolution = 0;
  double unitsPerRevolution = StepRules::UnitsPerRevolutionOf(false);

  StepRules Rules() const;
  // A distance in steps by the step rules (half away from zero); nothing when that lies outside
  // the 32-bit range a controller counts in, or is not a number.
  std::optional<int> UnitsToSteps(double value) const;
  // The largest value (in axis units) whose steps fit; infinity when every value fits (gear or
  // steps per revolution 0).
  double LargestUnits() const;
  // steps / (gear x steps per revolution) x units per revolution; 0 when the divisor is 0.
  double StepsToUnits(int steps) const;
  // A speed read back (the limit-switch velocity): the same, but without the division when gear x
  // steps per revolution is 0 (StepRules::RateUnits).
  double StepsToUnitsPerRevolution(int steps) const;
};

namespace motor_page {

// "QSD Firmware :  1.2 - 3.4" for the packed version 0x01020304 ("None" without a type name).
std::string FirmwareCaption(const std::string& typeName, int packedVersion);
// "<status text> - <raw status in hexadecimal, at least two digits>".
std::string StatusCaption(const std::string& statusText, int rawStatus);

// The bits of the direction list: item k checked gives 2 to the power of k.
int DirectionBits(const std::vector<bool>& checked);
std::vector<bool> DirectionChecks(int bits, int items);
// The four items of the direction lists, for the bits 1, 2, 4 and 8.
const std::vector<std::string>& DirectionItems();

// The fields whose values reach the controller in steps, as messages name them.
constexpr const char* kWindowField = StepRules::kWindowField;
constexpr const char* kBackwardField = StepRules::kBackwardField;
constexpr const char* kForwardField = StepRules::kForwardField;
constexpr const char* kVelocityField = StepRules::kVelocityField;

// Why a distance is not accepted: its step count does not fit the controller's 32-bit counter.
// Names the field, the value and the largest value accepted.
std::string TooManyStepsText(const std::string& field, const std::string& value, const std::string& unit,
                             const std::string& largest);

// The steps-per-revolution text as a whole number; nothing when it is not one.
std::optional<int> ParseSteps(const std::string& text);
constexpr const char* kWrongSteps = "Wrong data format value of steps";

// The largest encoder window the stepper library's controllers take, in steps.
constexpr int kNanotecWindowLimit = 249;
// The window a typed value becomes: 250 steps or more are cut to the limit.
int NanotecWindowSteps(int steps);

// The last status a controller reports after a hardware reset: nothing can be read back then.
inline bool IsHardwareReset(int lastStatus) { return lastStatus == DriverStatus::kAfterReset; }

// The PLC driver types of a servo axis.
constexpr int kPlcQOverCom = kQnCPU;
constexpr int kPlcQOverTcp = kQ03UDE;
constexpr int kPlcFx = kFX3U;
constexpr int kNoPlc = kPlcNone;

// The PLC driver type the servo page's buttons choose: FX 2; Q with TCP 1, with COM 0, with
// neither -1; no PLC chosen -1.
int ServoPlcType(bool fx, bool q, bool com, bool tcp);

// The servo page's buttons for a PLC driver type: Q unless FX; the link button of a known type
// (an FX PLC talks over COM only, and its TCP button is hidden); an unknown type leaves the link
// buttons as they are.
struct PlcButtons {
  enum class Link { kAsBefore, kCom, kTcp };
  bool fx = false;
  bool tcpShown = true;
  Link link = Link::kAsBefore;
};
PlcButtons PlcButtonsOf(int plcType);

// The read-back result: which message, with which caption.
struct ReadBackReport {
  std::string text;
  std::string caption;
};
// hardwareReset: the controller reported a reset (DriverStatus::kAfterReset). baseFailures /
// pageFailures: the names of the values that could not be read, each followed by a blank.
ReadBackReport ReadBackMessage(bool hardwareReset, const std::string& baseFailures, bool baseFailed,
                               const std::string& pageFailures, bool pageFailed);

// Collects a read-back of controller values: a value the controller gave is stored at once, the
// names of the others (each followed by a blank) are kept for the message. With refuseAll (the
// controller is in its hardware-reset state) nothing is stored and every value counts as missed.
class ReadBackCollector {
 public:
  explicit ReadBackCollector(bool refuseAll = false) : refuseAll_(refuseAll) {}
  // result: the driver's answer to the read (0 done).
  void Read(int result, const char* name, const std::function<void()>& store);
  // A value missed for a reason of the page's own.
  void Miss(const char* name);
  bool Failed() const { return failed_; }
  const std::string& Failures() const { return failures_; }

 private:
  bool refuseAll_;
  bool failed_ = false;
  std::string failures_;
};
ReadBackReport ReadBackMessage(bool hardwareReset, const ReadBackCollector& base, const ReadBackCollector& page);

// The answer of a Set: 0 done.
ReadBackReport SetResultMessage(int result);

}  // namespace motor_page
