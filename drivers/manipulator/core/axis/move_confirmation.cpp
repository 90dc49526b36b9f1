#include "drivers/manipulator/core/axis/move_confirmation.h"

#include <mutex>
#include <thread>

#include "platform/dialog_service.h"

namespace MoveConfirmation {
namespace {

// The answers given on each thread, innermost last. Kept by thread id rather than in a thread-local
// variable: this library is loaded with dlopen, and a thread that touches its thread-local block
// gets one allocated for the rest of its life.
std::mutex g_mutex;
std::unordered_multimap<std::thread::id, const Given*>& GivenByThread() {
  static auto* given = new std::unordered_multimap<std::thread::id, const Given*>;  // outlives every thread
  return *given;
}

}  // namespace

int Ask(const AnsiString& question) {
  return platform::MessageBox(nullptr, question, "Question",
                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
}

Given::Given(std::unordered_map<Axis*, int> answers) : answers_(std::move(answers)) {
  std::lock_guard<std::mutex> lock(g_mutex);
  GivenByThread().emplace(std::this_thread::get_id(), this);
}

Given::~Given() {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto range = GivenByThread().equal_range(std::this_thread::get_id());
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == this) {
      GivenByThread().erase(it);
      break;
    }
}

bool Given::Find(Axis* axis, int* answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto range = GivenByThread().equal_range(std::this_thread::get_id());
  for (auto it = range.first; it != range.second; ++it) {
    const auto found = it->second->answers_.find(axis);
    if (found == it->second->answers_.end()) continue;
    *answer = found->second;
    return true;
  }
  return false;
}

}  // namespace MoveConfirmation
