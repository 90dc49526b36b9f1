#pragma once
// Waits for a state, never for a time: on a loaded machine the bound is generous and is only
// reached when the state never comes.
#include <chrono>
#include <functional>
#include <thread>

// In a namespace of its own: some areas' fixtures have a WaitFor(condition, milliseconds) of the
// same signature, and a program built from both kinds of file would call one of them for both.
namespace orvex_wait {

// True as soon as condition holds; after seconds, whatever it says then.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orvex_wait

using orvex_wait::WaitFor;
