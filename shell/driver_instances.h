#pragma once
// Telling several loaded drivers of one kind apart: the text that names one instance in the tray
// menu and the remove prompt, and where a new panel opens so that it covers no other.
#include <string>
#include <vector>

#include "platform/win_window.h"

namespace driver_instances {

// The driver's name while it is the only one of that name (the menu's plain texts); otherwise its
// name with the panel's description as the panel's title shows it ("KTH9: Bakeout A"), or without
// a description its place among the drivers of that name ("KTH9 (2)").
std::string Label(const std::string& name, const std::string& description, int place, int sameName);

// Moves `wanted` down and right in steps until no panel of `taken` starts within a step of it, so
// every title bar stays in view; a cascade that would leave `area` starts again at its corner.
platform::POINT Cascade(platform::POINT wanted, const std::vector<platform::POINT>& taken, int step,
                        platform::RECT area);

}  // namespace driver_instances
