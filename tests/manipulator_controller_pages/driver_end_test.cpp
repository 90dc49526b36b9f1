// The controller pages against their driver's end, offscreen on QSD-simulator axes with the setup
// window showing the page: a driver destroyed or replaced on a host's thread (a configuration
// loaded there) while the page's handlers and timer run on the GUI thread. The end waits for the
// use of the driver under way and no use begins after it; the page itself goes on the GUI thread,
// never under a handler of its own. Under the address sanitizer a touch of a driver or a page that
// went is a reported use after free; under the thread sanitizer a touch without the page's gate is
// a reported race.
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/motors/factor_motors.h"
#include "drivers/manipulator/core/motors/qsd.h"
#include "drivers/manipulator/ui/controllers/motor_setup_pages.h"
#include "drivers/manipulator/ui/controllers/tqsdsetupform.h"
#include "framework/zelmar_thread_id.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "setup_test_support.h"

namespace {

using namespace setup_test;
using namespace std::chrono_literals;

class DriverEnd : public ControllerPagesFixture {
 protected:
  // The same axes' sections, and no axis added: loading it replaces every axis's driver.
  std::string SameAxesAgain() {
    std::string text = "[Manipulator]\r\nAxesCount=0\r\n";
    for (int i = 0; i < 3; ++i) text += rig_.AxisSection(i);
    return rig_.dir.Write("again.zcf", text);
  }
  // After a load replaced X's driver, the window shows the page of the driver X has now.
  void ExpectXShowsItsNewDriversPage() {
    setup_->RefreshView();
    TQSDSetupForm* now = Page("X");
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->IsAttachedTo(AxisNamed("X")->GetMotorDriver(), AxisNamed("X")));
    EXPECT_FALSE(now->isHidden());
  }
};

// A page whose refresh can be held inside, at the point where it reads the axis.
class HeldPage : public TQSDSetupForm {
 public:
  void UpdateLimits() override {
    ++refreshes;
    if (hold.exchange(false)) {
      entered.set_value();
      release.wait();
      ended = order++;
    }
    TQSDSetupForm::UpdateLimits();
  }
  std::atomic<bool> hold{false};
  std::promise<void> entered;
  std::shared_future<void> release;
  std::atomic<int> order{0}, ended{-1}, refreshes{0};
};

// Detach, called on another thread while a refresh of the page is under way on the GUI thread,
// returns only after that refresh ended, and no refresh reads the driver or the axis after it.
TEST_F(DriverEnd, APageDetachedOnAnotherThreadWaitsForItsRefreshUnderWay) {
  Configure();
  Open();
  HeldPage page;
  page.Timer->stop();
  page.SetMotor(AxisNamed("X")->GetMotorDriver(), AxisNamed("X"));
  page.Timer->stop();
  std::promise<void> release;
  page.release = release.get_future().share();
  page.hold = true;
  std::atomic<int> detached{-1};
  std::thread host([&] {
    ASSERT_EQ(page.entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto detach = std::async(std::launch::async, [&] {
      page.Detach();
      detached = page.order++;
    });
    // A detach that did not wait would be back at once; this one waits for the refresh.
    detach.wait_for(std::chrono::milliseconds(200));
    release.set_value();
    ASSERT_EQ(detach.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  });
  page.TimerTimer();  // held inside until the host thread lets it go
  host.join();
  EXPECT_EQ(page.ended, 0);
  EXPECT_EQ(detached, 1);
  const int refreshes = page.refreshes;
  page.TimerTimer();  // after the detach: nothing read
  EXPECT_EQ(page.refreshes, refreshes);
}

// A page that fills itself again at the end of its refresh, as a fill reads the driver's protocol.
class RefillingPage : public HeldPage {
 public:
  void UpdateLimits() override {
    HeldPage::UpdateLimits();
    ShowValues();
  }
};

// A QSD driver destroyed on a host thread while its page refreshes on the GUI thread lets go of
// the page before its own members go: the destruction waits for the refresh, which ends on a whole
// driver (its fill reads the protocol's time-out). Under the address sanitizer a read of the
// protocol after it went is a reported use after free.
TEST_F(DriverEnd, AQsdDriverDestroyedWhileItsPageRefreshesDetachesThePageFirst) {
  Configure();
  Open();
  auto page = std::make_unique<RefillingPage>();
  page->Timer->stop();
  auto* driver = new QSD;
  // The page stays the test's: the driver's end only detaches it.
  driver->SetSetupForm(
      MotorSetupFormPtr(page.get(), +[](MotorSetupPage* p) { static_cast<TMotorSetupForm*>(p)->Detach(); }));
  page->SetMotor(driver, AxisNamed("X"));
  page->Timer->stop();
  std::promise<void> release;
  page->release = release.get_future().share();
  page->hold = true;
  std::atomic<int> destroyed{-1};
  std::thread host([&] {
    ASSERT_EQ(page->entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto destroy = std::async(std::launch::async, [&] {
      delete driver;
      destroyed = page->order++;
    });
    // A destruction that did not wait for the page would go on to the protocol at once.
    destroy.wait_for(std::chrono::milliseconds(200));
    release.set_value();
    ASSERT_EQ(destroy.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  });
  page->TimerTimer();  // held inside until the host thread lets it go, then fills the page
  host.join();
  EXPECT_EQ(page->ended, 0);
  EXPECT_EQ(destroyed, 1);
  const int refreshes = page->refreshes;
  page->TimerTimer();  // after the driver went: nothing read
  page->ShowValues();
  EXPECT_EQ(page->refreshes, refreshes);
}

// A page whose refresh, once held, takes SectionCritical as an action that writes a key to the
// file would: after a host replaced the axis's driver (which it does in that section), and only
// when the section is free again within the bound (else it gives up, and tookSection stays false).
class SectionTakingPage : public TQSDSetupForm {
 public:
  void UpdateLimits() override {
    if (hold.exchange(false)) {
      SectionCritical* section = SectionCritical::GetInstance();
      const auto within = [](const std::function<bool()>& done) {
        for (const auto limit = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < limit;) {
          if (done()) return true;
          std::this_thread::sleep_for(1ms);
        }
        return false;
      };
      replaced = within([&] { return axis->GetMotorDriver() != driver; });
      if (replaced && within([&] { return section->Owner() == 0; })) {
        SectionCritical::Scope scope;
        tookSection = true;
      }
    }
    TQSDSetupForm::UpdateLimits();
  }
  Axis* axis = nullptr;
  MotorDriver* driver = nullptr;  // the axis's driver before the load
  std::atomic<bool> hold{false}, replaced{false}, tookSection{false};
};

// A host loads the configuration while a use of X's page under way on the GUI thread is about to
// take SectionCritical. The load replaces X's driver in that section but deletes it (which waits
// for the page's use) only once it has left it: the use gets the section and the load ends. Were
// the driver deleted inside the section, each would wait for the other.
TEST_F(DriverEnd, APageUseThatTakesTheSectionNeverHoldsUpALoadReplacingItsDriver) {
  Configure();
  Open();
  auto page = std::make_unique<SectionTakingPage>();
  page->Timer->stop();
  MotorDriver* driver = AxisNamed("X")->GetMotorDriver();
  // The page stays the test's: the driver's end only detaches it.
  driver->SetSetupForm(
      MotorSetupFormPtr(page.get(), +[](MotorSetupPage* p) { static_cast<TMotorSetupForm*>(p)->Detach(); }));
  page->SetMotor(driver, AxisNamed("X"));
  page->Timer->stop();
  page->axis = AxisNamed("X");
  page->driver = driver;
  page->hold = true;
  const std::string again = SameAxesAgain();
  std::atomic<bool> loaded{false};
  std::thread host([&] {
    M()->LoadConfiguration(again);
    loaded = true;
  });
  page->TimerTimer();  // the use: held inside until it took the section or gave up
  const bool finished = WaitFor([&] { return loaded.load(); });
  host.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(page->replaced);
  EXPECT_TRUE(page->tookSection) << "the load kept the section while it waited for the page's use";
  EXPECT_NE(AxisNamed("X")->GetMotorDriver(), nullptr);
  EXPECT_FALSE(page->IsAttachedTo(AxisNamed("X")->GetMotorDriver(), AxisNamed("X")));
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

// A host loads a configuration on its own thread while the setup window shows X's controller
// page: X's driver is replaced there, and the page lets go of it while its timer ticks every
// millisecond on the GUI thread. Under the thread sanitizer a tick touching the driver as it goes
// is a reported race.
TEST_F(DriverEnd, AControllerPageWhoseDriverGoesOnAHostThreadNeverRacesItsTick) {
  Configure();
  Open();
  ShowAxis("X");
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  page->Timer->setInterval(1);
  QPointer<QWidget> first(page);
  // The same axes' sections, and no axis added.
  std::string text = "[Manipulator]\r\nAxesCount=0\r\n";
  for (int i = 0; i < 3; ++i) text += rig_.AxisSection(i);
  const std::string again = rig_.dir.Write("again.zcf", text);
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 10; ++i) M()->LoadConfiguration(again);
    done = true;
  });
  const bool finished = WaitFor([&] { return done.load(); });
  host.join();
  ASSERT_TRUE(finished);
  ASSERT_EQ(M()->AxisCount(), 3);
  EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));  // the first driver's page, deleted on the GUI thread
  setup_->RefreshView();
  TQSDSetupForm* now = Page("X");
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->IsAttachedTo(AxisNamed("X")->GetMotorDriver(), AxisNamed("X")));
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}


// The setup window hosts X's page just as a host loads the configuration on its own thread: the
// page is made while the load is about to replace X's driver. The driver the window read stays
// whole until its page is attached to it, and the load then lets go of that page with the driver.
// Without that, the page would go to a driver already deleted (under the address sanitizer a
// reported use after free) and never be deleted itself.
TEST_F(DriverEnd, APageHostedWhileAHostReplacesItsDriverGoesWithThatDriver) {
  Configure();
  Open();
  ShowAxis("X");
  const std::string again = SameAxesAgain();
  auto loadOnAHost = [&] {
    std::atomic<bool> loaded{false};
    std::thread host([&] {
      M()->LoadConfiguration(again);
      loaded = true;
    });
    const bool finished = WaitFor([&] { return loaded.load(); });
    host.join();
    return finished;
  };
  // Drivers made on a host's thread have no page: the window makes X's when it shows X again.
  ASSERT_TRUE(loadOnAHost());

  // The factory's page maker, wrapped: while the window makes X's page a host loads again, and the
  // maker returns once the load replaced X's driver or waits for the window to let go of it.
  std::future<void> host;
  bool started = false;
  std::atomic<bool> loaded{false};
  QPointer<QWidget> made;
  struct RealPageMaker {
    ~RealPageMaker() { MotorSetupPages::Register(); }
  } restore;
  FactorMotors::SetSetupFormCreator([&](int type) {
    MotorSetupFormPtr page = MotorSetupPages::Make(type);
    if (started) return page;
    started = true;
    made = dynamic_cast<QWidget*>(page.get());
    host = std::async(std::launch::async, [&] {
      M()->LoadConfiguration(again);
      loaded = true;
    });
    SectionCritical* section = SectionCritical::GetInstance();
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!loaded && !(section->Owner() == Zelmar::CurrentThreadId() && section->Queued() > 1) &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    return page;
  });
  setup_->RefreshView();
  ASSERT_TRUE(started);
  ASSERT_FALSE(made.isNull());
  ASSERT_TRUE(WaitFor([&] { return loaded.load(); }));
  host.get();
  EXPECT_TRUE(WaitFor([&] { return made.isNull(); })) << "the page made for the replaced driver never went";
  ExpectXShowsItsNewDriversPage();
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

// One pass over the QSD page's handlers as a person reaches them: entries ended in edits, Set
// buttons (each sends to the controller), the time-out, a refresh and a fill.
void UseTheHandlers(TQSDSetupForm* page) {
  Enter(page->ieVelocityOffset, "0.5");
  Enter(page->ieBackwardOffset, "0.5");
  Enter(page->ieNumerator, "1");
  Enter(page->ieNormalCurrent, "0.4");
  page->btnBackwardOffset->click();
  page->btnVelocityLS->click();
  page->btnNormalCurrent->click();
  page->cbStepsPerRev->setEditText("400");
  page->btnStepPerRev->click();
  page->btnDirections->click();
  page->btnSetTimeOut->click();
  page->TimerTimer();
  page->ShowValues();
}

// A host loads the configuration on its own thread, again and again, while the page's handlers run
// through its widgets on the GUI thread: each load replaces X's driver under them. The page goes
// with its driver and the window shows the new driver's page.
TEST_F(DriverEnd, HandlersDrivenWhileAHostReplacesTheDriverNeverTouchItAfterItWent) {
  Configure();
  Open();
  ShowAxis("X");
  const std::string again = SameAxesAgain();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TQSDSetupForm* page = Page("X");
    ASSERT_NE(page, nullptr);
    QPointer<QWidget> alive(page);
    std::atomic<bool> loaded{false};
    std::thread host([&] {
      M()->LoadConfiguration(again);
      loaded = true;
    });
    int passes = 0;
    const bool finished = WaitFor([&] {
      if (alive) {
        UseTheHandlers(page);
        ++passes;
      }
      return loaded.load();
    });
    host.join();
    ASSERT_TRUE(finished);
    EXPECT_GT(passes, 0);
    EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));  // deleted with its driver, on this thread
    ExpectXShowsItsNewDriversPage();
  }
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

// A handler asks before it acts. While its question is open (a box whose loop serves events) a host
// replaces the driver: the page is not deleted under the box, and once answered the handler finds
// it has no driver and writes nothing, reports nothing; the page goes after the handler returned.
TEST_F(DriverEnd, ADriverReplacedWhileItsHandlerAsksLeavesThePageUntilTheHandlerReturned) {
  Configure();
  Open();
  ShowAxis("X");
  const std::string again = SameAxesAgain();
  TQSDSetupForm* page = Page("X");
  ASSERT_NE(page, nullptr);
  QPointer<QWidget> alive(page);
  page->ieMotorGroup->SetValue(3);  // what the write would send to every controller of address 1

  // GUI thread only, but for asking.
  std::vector<std::string> asked;
  std::atomic<bool> asking{false};
  bool answered = false, pageAliveWhenAnswered = false, handlerReturned = false;
  platform::DialogBackend boxes;
  boxes.messageBox = [&](HWND, const std::string& text, const std::string&, uint32_t) -> int32_t {
    asked.push_back(text);
    if (text != TMotorSetupForm::kGroupWarning) return platform::IDOK;
    // The question stays open, its loop serving events, until it is answered.
    QEventLoop box;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      if (answered) box.quit();
    });
    poll.start(2);
    QTimer::singleShot(60s, &box, [&] { box.quit(); });
    asking = true;
    box.exec();
    return platform::IDOK;
  };
  const platform::DialogBackend previous = platform::SetDialogBackend(boxes);

  std::future<bool> host = std::async(std::launch::async, [&] {
    if (!WaitFor([&] { return asking.load(); })) return false;
    M()->LoadConfiguration(again);
    // Whatever the load posted to the GUI thread is served inside the box before this.
    return platform::RunOnGuiAndWait([&] {
      pageAliveWhenAnswered = !alive.isNull();
      answered = true;
    });
  });
  QTimer::singleShot(0, setup_, [&] {
    page->btnSetMotorGroup->click();
    handlerReturned = true;
  });
  // The application's loop, at its outermost level: the box runs inside the handler.
  QEventLoop application;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &application, [&] {
    if (handlerReturned && host.wait_for(0s) == std::future_status::ready) application.quit();
  });
  poll.start(2);
  QTimer::singleShot(60s, &application, [&] { application.quit(); });
  application.exec();
  poll.stop();
  platform::SetDialogBackend(previous);

  ASSERT_TRUE(handlerReturned);
  ASSERT_EQ(host.wait_for(0s), std::future_status::ready);
  ASSERT_TRUE(host.get());
  EXPECT_TRUE(pageAliveWhenAnswered) << "the page went under its own handler's box";
  EXPECT_EQ(asked, std::vector<std::string>{TMotorSetupForm::kGroupWarning});
  EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));
  EXPECT_EQ(rig_.sim->State(1).group, 1);
  EXPECT_TRUE(WaitFor([&] { return ui_test::AllAtRest(M()); }));
}

}  // namespace
