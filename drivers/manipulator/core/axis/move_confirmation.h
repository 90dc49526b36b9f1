#pragma once
// A move's confirmation: an axis with FlagInformMove asks before it moves ("Question", its
// MessageBeforeMove, Yes/No, No by default). A caller that must not hold the axes while a person
// answers asks first, with their texts taken before, and hands the answers to the run on its
// thread: while a Given lives, an axis it names answers from it instead of asking again.
#include <unordered_map>

#include "platform/win_types.h"

class Axis;

namespace MoveConfirmation {

// Shows the question and waits for the answer: platform::IDYES or platform::IDNO.
int Ask(const AnsiString& question);

class Given {
 public:
  explicit Given(std::unordered_map<Axis*, int> answers);
  ~Given();
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;

  // The answer given on this thread for the axis; false when none was.
  static bool Find(Axis* axis, int* answer);

 private:
  std::unordered_map<Axis*, int> answers_;
};

}  // namespace MoveConfirmation
