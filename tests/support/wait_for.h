#pragma once
// Waits for a state, never for a time: on a loaded machine the bound is generous and is only
// reached when the state never comes.
#include <chrono>
#include <functional>
#include <thread>

// True as soon as condition holds; after seconds, whatever it says then.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
