#include "shell/driver_instances.h"

#include <cstdlib>

namespace driver_instances {

std::string Label(const std::string& name, const std::string& description, int place, int sameName) {
  if (sameName <= 1) return name;
  if (!description.empty()) return name + ": " + description;
  return name + " (" + std::to_string(place) + ")";
}

namespace {
bool Covers(platform::POINT a, platform::POINT b, int step) {
  return std::abs(a.x - b.x) < step && std::abs(a.y - b.y) < step;
}
bool Free(platform::POINT p, const std::vector<platform::POINT>& taken, int step) {
  for (const platform::POINT& t : taken)
    if (Covers(p, t, step)) return false;
  return true;
}
}  // namespace

platform::POINT Cascade(platform::POINT wanted, const std::vector<platform::POINT>& taken, int step,
                        platform::RECT area) {
  if (step <= 0) return wanted;
  platform::POINT p = wanted;
  int wraps = 0;
  // Bounded: every taken place can push the candidate once, plus one round per wrap.
  for (size_t tries = 0; tries <= taken.size() * 3 + 2; ++tries) {
    if (Free(p, taken, step)) return p;
    p.x += step;
    p.y += step;
    // Off the area: a new column of the cascade, further right.
    if (p.x > area.right - step || p.y > area.bottom - step) p = {area.left + ++wraps * step * 2, area.top};
  }
  return p;
}

}  // namespace driver_instances
