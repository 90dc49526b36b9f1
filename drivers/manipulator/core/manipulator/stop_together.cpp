/*
 * Works on a reordered copy of the list, starts the stops in that order and waits for them all, so
 * the axes must outlive the call.
 */
#include "drivers/manipulator/core/manipulator/stop_together.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "drivers/manipulator/core/axis/axis.h"

namespace StopTogether {

void Stop(const std::vector<Axis*>& axes, bool pause) {
  std::vector<Axis*> order(axes);
  std::stable_partition(order.begin(), order.end(),
                        [](Axis* axis) { return axis->GetState() != Axis::kNoCommunication; });
  std::vector<std::thread> stops;
  stops.reserve(order.size());
  for (Axis* axis : order) {
    try {
      stops.emplace_back([axis, pause] { axis->StopController(pause); });
    } catch (const std::system_error&) {
      axis->StopController(pause);  // no thread to be had: this one is stopped from here
    }
  }
  // Destroying a std::thread that is still joinable would end the program.
  for (std::thread& stop : stops) stop.join();
}

}  // namespace StopTogether
