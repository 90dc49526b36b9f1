/*
 * Picks the page list from three flags; in each mode the basic list begins the advanced one, so
 * switching to advanced can simply append pages.
 */
#include "drivers/manipulator/ui/setup/setup_pages.h"

std::vector<SetupPages::Page> SetupPages::Shown(bool manipulatorMode, bool advanced, bool serverRunning) {
  if (manipulatorMode) {
    if (advanced && serverRunning) return {kZalar, kCompensation, kServer};
    return {kZalar, kCompensation};
  }
  if (advanced) return {kUser, kAxis, kMotor, kDependence};
  return {kUser};
}
