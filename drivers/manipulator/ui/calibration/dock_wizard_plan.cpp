/*
 * Works out what the transfer wizard shows and where it drives, from the kind, step and axis state
 * passed in, keeping no progress of its own. The text choosers return an index into one fixed
 * table, or -1, and StepText turns the index into words. Their choices follow the order
 * TargetIsLock sets for the two positions.
 */
#include "drivers/manipulator/ui/calibration/dock_wizard_plan.h"

#include <array>

#include "platform/runtime_text.h"

namespace dock_wizard {

namespace {

const char* const kReferencePrefix = " Configure reference point using control panel. Previous reference point was ";
const char* const kReferenceSuffix = " mm from sensor positioning";

// The order of the entries is their numbering, and the choosers return bare numbers such as 4 or
// 15, so an entry put in the middle would shift the texts after it.
const std::array<std::string, kTextCount>& Texts() {
  static const std::array<std::string, kTextCount> texts{
      " Choose calibration type",
      " Waiting ...I'm moving. I looking for reference point",
      " Waiting ...I'm moving to lock sample position",
      " Waiting ...I'm moving to unlock sample position",
      " Configure 'Lock' position for get sample process using control panel and click OK.",
      " Configure 'Unlock' position for get sample position using control panel and click OK.",
      " Insert arm to get sample and click Next to unlock sample. If you can't get sample please make "
      "auto-calibration to find new get sample positon ",
      " Insert arm to put sample and click Next to lock sample. If you can't put sample please make "
      "auto-calibration to find new put sample positon ",
      " Calibration done",
      " 'Lock' sample position has been set. Click next to set put sample position",
      " 'Unlock' sample position has been set. Click next to set get sample position",
      " Calibration is aborted. Causes of error: no communication, error motor, disabling motor current or reached "
      "forward limit switch",
      " Take arm and click Next",
      " 'Lock' sample position has been set. Calibration done",
      " 'Unlock' sample position has been set. Calibration done",
      " Configure 'Unlock' position for put sample process using control panel and click OK.",
      " Configure 'Lock' position for put sample position using control panel and click OK.",
      std::string(kReferencePrefix) + "xxx" + kReferenceSuffix,
      "",
      "",
  };
  return texts;
}

bool Positioning(int step) { return step == kFirstPosition || step == kSecondPosition; }

}  // namespace

const std::string& StepText(int k) {
  static const std::string none;
  // Gives an empty text for -1, so a chooser's result can be passed in unchecked.
  return k >= 0 && k < kTextCount ? Texts()[size_t(k)] : none;
}

std::string ReferenceText(double distance) {
  return kReferencePrefix + platform::FloatToStr(distance) + kReferenceSuffix;
}

// Getting a sample at the first position compares false with false and gives the lock; at the
// second it gives the unlock position. kNoKind would come out like getting, which is why
// MovingText rules it out first.
bool TargetIsLock(int kind, int step) {
  // Putting a sample: open the dock first, then lock it; getting one: the other way round.
  return (kind == kPutSample) == (step == kSecondPosition);
}

int ConfigureText(int kind, int step) {
  if (!Positioning(step)) return -1;
  // The numbers follow TargetIsLock: 4 and 5 ask for lock then unlock, 15 and 16 for unlock then
  // lock.
  if (kind == kGetSample) return step == kFirstPosition ? 4 : 5;
  if (kind == kPutSample) return step == kFirstPosition ? 15 : 16;
  return -1;
}

int TaughtText(int kind, int step) {
  if (!Positioning(step)) return -1;
  if (kind == kPutSample) return step == kFirstPosition ? 10 : 13;
  if (kind == kGetSample) return step == kFirstPosition ? 9 : 14;
  return -1;
}

int ArrivalText(int kind, int step) {
  if (step == kSecondPosition && kind != kNoKind) return kTextTakeArm;
  if (step != kFirstPosition) return -1;
  if (kind == kPutSample) return 7;
  if (kind == kGetSample) return 6;
  return -1;
}

int MovingText(int kind, int step) {
  if (step == kReferencePoint) return kTextReference;
  if (!Positioning(step) || kind == kNoKind) return -1;
  return TargetIsLock(kind, step) ? kTextMovingToLock : kTextMovingToUnlock;
}

bool Aborts(int state, int previousState) {
  // 6 error, 7 no communication, 8 locked; 5 stopped right after 1 moving.
  return state == 6 || state == 7 || state == 8 || (state == 5 && previousState == 1);
}

Buttons ButtonsFor(const ButtonInputs& in, Buttons kept) {
  // The rules below run in order and later ones override earlier ones. In configuration at the
  // first position, with the kind chosen, the axis at rest and nothing confirmed, back and next
  // are first set and then cleared, so OK alone remains.
  Buttons b = kept;
  b.ok = (in.configuration && Positioning(in.step)) || in.step == kDone;
  if (in.hasAxis) {
    if (in.inMotion || in.step == kDone) {
      b.back = b.next = false;
    } else {
      b.next = in.kindChosen;
      b.back = in.kindChosen && in.configuration;
    }
    if (in.step == kChooseKind) b.back = false;
    // Also covers kAborted, whose value 30 lies above the regular steps.
    if (in.step > kSecondPosition) b.next = false;
    if (in.configuration && Positioning(in.step) && !in.positionConfirmed) b.back = b.next = false;
  }
  // Stands outside the axis block, so outside configuration a kept back is dropped even without an
  // axis.
  if (!in.configuration) b.back = false;
  return b;
}

}  // namespace dock_wizard
