#pragma once
// The steps of the sample-transfer wizard apart from its window: texts, targets and which buttons
// show. Kind 1 puts a sample into the dock, kind 2 gets one out of it; the lock position is the
// Get position and the unlock position the Put position of that kind.
#include <string>

namespace dock_wizard {

enum Step : int { kChooseKind = 0, kReferencePoint = 1, kFirstPosition = 2, kSecondPosition = 3, kDone = 4,
                  kAborted = 30 };
enum Kind : int { kNoKind = 0, kPutSample = 1, kGetSample = 2 };
constexpr int kLastStep = kDone;
constexpr int kTextCount = 20;
enum Text : int { kTextChoose = 0, kTextReference = 1, kTextMovingToLock = 2, kTextMovingToUnlock = 3,
                  kTextDone = 8, kTextAborted = 11, kTextTakeArm = 12, kTextConfigureReference = 17 };

// Text k as stored (each begins with a blank); 18 and 19 are empty.
const std::string& StepText(int k);
// Text 17 with the previous distance from the reference point.
std::string ReferenceText(double distance);

// The position a step drives to (steps 2 and 3): the lock (Get) position or the unlock (Put) one.
bool TargetIsLock(int kind, int step);
// The text of a step in configuration mode (steps 2 and 3), -1 for none.
int ConfigureText(int kind, int step);
// The text once OK taught the position of a step, -1 for none.
int TaughtText(int kind, int step);
// The text on arrival at a step's target, -1 for none.
int ArrivalText(int kind, int step);
// The text while the axis moves in operation mode (steps 1 to 3), -1 for none.
int MovingText(int kind, int step);

// An axis state that ends the wizard: error, locked, no communication, or a stop during a move.
bool Aborts(int state, int previousState);

struct ButtonInputs {
  bool hasAxis = false;
  bool inMotion = false;
  bool kindChosen = false;
  bool configuration = false;
  bool positionConfirmed = false;
  int step = kChooseKind;
};
struct Buttons {
  bool back = false;
  bool next = false;
  bool ok = false;
};
// What the 100 ms supervision shows; back and next stay as they were without an axis (kept).
Buttons ButtonsFor(const ButtonInputs& in, Buttons kept);

}  // namespace dock_wizard
