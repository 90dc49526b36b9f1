/*
 * Converts between axis units and motor steps, builds the captions and messages of the pages, and
 * maps button states to codes and back. Nothing here touches a window or a driver: values come in
 * as arguments, and the conversions all go through one StepRules built from the three fields of
 * MotorPageUnits. The one object with state is ReadBackCollector, which gathers the names of
 * missed values until ReadBackMessage turns them into a report.
 */
#include "drivers/manipulator/ui/controllers/motor_page_rules.h"

#include "platform/runtime_text.h"

StepRules MotorPageUnits::Rules() const { return StepRules(gear, stepsPerRevolution, unitsPerRevolution); }

std::optional<int> MotorPageUnits::UnitsToSteps(double value) const { return Rules().Steps(value); }

double MotorPageUnits::LargestUnits() const { return Rules().Largest(); }

double MotorPageUnits::StepsToUnits(int steps) const { return Rules().Units(steps); }

double MotorPageUnits::StepsToUnitsPerRevolution(int steps) const { return Rules().RateUnits(steps); }

namespace motor_page {

std::string FirmwareCaption(const std::string& typeName, int packedVersion) {
  // The cast to unsigned makes the shift bring in zeros, so a version with its top bit set still
  // splits into four plain bytes.
  const auto byte = [&](int k) { return std::to_string((static_cast<unsigned>(packedVersion) >> (8 * k)) & 0xFFu); };
  return (typeName.empty() ? std::string("None") : typeName) + " Firmware :  " + byte(3) + "." + byte(2) + " - " +
         byte(1) + "." + byte(0);
}

std::string StatusCaption(const std::string& statusText, int rawStatus) {
  return statusText + " - " + platform::IntToHex(static_cast<int32_t>(rawStatus), 2);
}

// Items 0 and 2 checked give 1 + 4 = 5. The bound of 31 keeps the shift out of the sign bit of an
// int.
int DirectionBits(const std::vector<bool>& checked) {
  int bits = 0;
  for (size_t k = 0; k < checked.size() && k < 31; ++k)
    if (checked[k]) bits |= 1 << k;
  return bits;
}

std::vector<bool> DirectionChecks(int bits, int items) {
  std::vector<bool> checks;
  for (int k = 0; k < items && k < 31; ++k) checks.push_back((bits >> k) & 1);
  return checks;
}

const std::vector<std::string>& DirectionItems() {
  static const std::vector<std::string> items{"Encoder", "Controler", "Motor", "Limits"};
  return items;
}

std::string TooManyStepsText(const std::string& field, const std::string& value, const std::string& unit,
                             const std::string& largest) {
  return field + " " + value + " " + unit +
         " is not accepted: it needs more motor steps than a controller counts (32 bits) with this gear and "
         "steps per revolution; at most " +
         largest + " " + unit + " is accepted";
}

std::optional<int> ParseSteps(const std::string& text) { return platform::TryStrToInt(text); }

// 249 stays 249 and 250 becomes 249; smaller values, negative ones included, pass unchanged.
int NanotecWindowSteps(int steps) { return steps >= kNanotecWindowLimit + 1 ? kNanotecWindowLimit : steps; }

// The order of the tests settles overlapping buttons: FX wins over Q, and TCP wins over COM.
int ServoPlcType(bool fx, bool q, bool com, bool tcp) {
  if (fx) return kPlcFx;
  if (!q) return kNoPlc;
  if (tcp) return kPlcQOverTcp;
  return com ? kPlcQOverCom : kNoPlc;
}

PlcButtons PlcButtonsOf(int plcType) {
  PlcButtons buttons;
  buttons.fx = plcType == kPlcFx;
  buttons.tcpShown = plcType != kPlcFx;
  if (plcType == kPlcQOverTcp) buttons.link = PlcButtons::Link::kTcp;
  if (plcType == kPlcQOverCom || plcType == kPlcFx) buttons.link = PlcButtons::Link::kCom;
  return buttons;
}

void ReadBackCollector::Read(int result, const char* name, const std::function<void()>& store) {
  // With refuseAll_ even a value that was read successfully counts as missed, so store does not
  // run.
  if (result != 0 || refuseAll_)
    Miss(name);
  else
    store();
}

void ReadBackCollector::Miss(const char* name) {
  // Names are joined without a separator, which is why each one must bring its own trailing blank.
  failures_ += name;
  failed_ = true;
}

ReadBackReport ReadBackMessage(bool hardwareReset, const ReadBackCollector& base, const ReadBackCollector& page) {
  return ReadBackMessage(hardwareReset, base.Failures(), base.Failed(), page.Failures(), page.Failed());
}

ReadBackReport ReadBackMessage(bool hardwareReset, const std::string& baseFailures, bool baseFailed,
                               const std::string& pageFailures, bool pageFailed) {
  // Tested before the failures, because a reset makes the collector miss every value and a list of
  // names would hide the reason.
  if (hardwareReset) return {"In the state Hardware Reset parameters can't be read", "Error"};
  if (baseFailed || pageFailed) {
    return {"Not all parameters have been correctly received. The following parameters were received incorrectly: " +
                baseFailures + " " + pageFailures,
            "Warning"};
  }
  return {"All parameters have been correctly received", "Information"};
}

ReadBackReport SetResultMessage(int result) {
  if (result == 0) return {"The parameters were set correctly in the driver", "Information"};
  return {"The problem with sending the controller parameters", "Error"};
}

}  // namespace motor_page
