#include "drivers/manipulator/core/axis/move_confirmation.h"

#include "platform/dialog_service.h"

namespace MoveConfirmation {
namespace {

thread_local const Given* t_given = nullptr;

}  // namespace

int Ask(const AnsiString& question) {
  return platform::MessageBox(nullptr, question, "Question",
                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
}

Given::Given(std::unordered_map<Axis*, int> answers) : answers_(std::move(answers)), previous_(t_given) {
  t_given = this;
}

Given::~Given() { t_given = previous_; }

bool Given::Find(Axis* axis, int* answer) {
  for (const Given* given = t_given; given != nullptr; given = given->previous_) {
    const auto it = given->answers_.find(axis);
    if (it == given->answers_.end()) continue;
    *answer = it->second;
    return true;
  }
  return false;
}

}  // namespace MoveConfirmation
