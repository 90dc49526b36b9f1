#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"

#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/motor_driver.h"
#include "drivers/manipulator/ui/controllers/gui_thread_check.h"
#include "drivers/manipulator/ui/controllers/tnanotecsetupform.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "drivers/manipulator/ui/controllers/tservosetupform.h"
#include "platform/gui_thread.h"

namespace {

// A controller page has one owner, its driver, and goes with it; this is the order of its end.
// A window that shows the page only borrows it, and gives it back before the window's own widgets
// go (HostedControllerPage), so no window deletes a page. The driver's end, on any thread, first
// detaches the page: that waits for a use of the driver under way on the GUI thread (the caller
// holds no lock the use may wait for) and no use begins after it. Then the driver's members go.
// The page itself is deleted on the GUI thread once no handler of it is running: one may still be
// in a box (asking, or reporting) and go on in the page after it; a detached page does nothing.
void DeletePage(MotorSetupPage* setupPage) {
  auto* page = dynamic_cast<TMotorSetupForm*>(setupPage);
  if (page == nullptr) return;
  page->Detach();
  platform::RunWhenUnwound([page] { delete page; });
}

}  // namespace

MotorSetupFormPtr MotorSetupPages::Make(int type) {
  if (!OnQtGuiThread()) return NoMotorSetupForm();
  TMotorSetupForm* page = nullptr;
  switch (type) {
    case MotorDriver::kQSD: page = new TQSDSetupForm(); break;
    case MotorDriver::kNanotec: page = new TNanotecSetupForm(); break;
    case MotorDriver::kServo: page = new TServoSetupForm(); break;
    default: return NoMotorSetupForm();
  }
  return MotorSetupFormPtr(page, DeletePage);
}

void MotorSetupPages::Register() { FactorMotors::SetSetupFormCreator(&MotorSetupPages::Make); }
