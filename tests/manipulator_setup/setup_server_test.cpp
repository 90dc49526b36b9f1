// The setup window reached through the exported functions and the object interface, with outside
// callers reading positions while it deletes axes: a ZeroMQ client on the request server, and a
// host thread on the object interface. Every read is answered and none meets a deleted axis.
#include "tests/support/free_port.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/host/exported_functions.h"
#include "drivers/manipulator/host/wrapper_manipulator.h"
#include "drivers/manipulator/ui/kinetra_window_adapter.h"
#include "drivers/manipulator/ui/object_interface_window_adapter.h"
#include "setup_test_support.h"
#include "zmq_client.h"

namespace {

using namespace setup_test;

// Reads on a thread of its own until told to stop, counting answers and failures.
class Reader {
 public:
  explicit Reader(std::function<bool()> read)
      : thread_([this, read = std::move(read)] {
          while (!stop_) (read() ? answered_ : failed_)++;
        }) {}
  ~Reader() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits (serving GUI events) until n more answers came.
  bool AnswersMore(int n) {
    const int from = answered_.load();
    return WaitFor([&] { return answered_.load() >= from + n; });
  }
  int Failed() const { return failed_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0}, failed_{0};
  std::thread thread_;
};

// Removes the named axis through the setup window's tree, as a person does.
void RemoveAxis(TManipulatorSetupForm* setup, const std::string& name) {
  Select(setup, {name});
  setup->PrepareAxesMenu();
  ASSERT_TRUE(setup->miRemoveAxis->isVisible());
  setup->miRemoveAxis->trigger();
  ASSERT_EQ(Node(setup, {name}), nullptr);
}

class SetupWithOutsideCallers : public ::testing::Test {
 protected:
  SetupWithOutsideCallers() : rig_({{"X"}, {"Y"}, {"R", true}}) {
    port_ = FreePort();
    rig_.WriteConfigIni(rig_.WriteConfiguration("PortTCP=" + std::to_string(port_) + "\r\n"));
    KinetraWindowAdapter::Register();
    ObjectInterfaceWindowAdapter::Register();
    SetupWindowFactory::Register();
  }
  ~SetupWithOutsideCallers() override {
    ReleaseManipulatorForm();
    KinetraMainWindow::SetFactory(nullptr);
    SecondaryWindows::SetSetupFactory(nullptr);
    ObjectInterfaceWindows::SetSetupFactory(nullptr);
    ObjectInterfaceWindows::SetCalibrationFactory(nullptr);
  }
  void Advanced(TManipulatorSetupForm* setup) {
    rig_.dialogs.QueueAnswer(platform::IDYES);
    setup->AdvancedAction->trigger();
  }
  QsdRig rig_;
  int port_ = 0;
};

TEST_F(SetupWithOutsideCallers, AxesAreDeletedWhileAZeroMQClientReadsPositions) {
  ASSERT_EQ(QLN_MA_InitializeServer(nullptr), 0);
  TTManipulatorForm* window = nullptr;
  WithMainWindow([&](KinetraMainWindow* w) { window = static_cast<KinetraWindowAdapter*>(w)->Form(); });
  ASSERT_NE(window, nullptr);
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(window->GetSetupForm());
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));
  // The server's show-setup request: answered at once, the window shown by the main window's timer.
  auto asked = std::async(std::launch::async, [this] {
    ui_test::RequestClient client(port_);
    return client.Ask(ui_test::RequestClient::Frame(1));
  });
  ASSERT_TRUE(WaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const std::vector<uint8_t> reply = asked.get();
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(reply[4], 0);
  ASSERT_TRUE(WaitFor([&] { return setup->Visible(); }));
  setup->btnClose->click();
  ASSERT_FALSE(setup->Visible());
  ASSERT_TRUE(QLN_MA_Setup());  // the exported function shows it again, at once
  EXPECT_TRUE(setup->Visible());
  Advanced(setup);

  Reader client([c = std::make_shared<ui_test::RequestClient>(port_)] {
    return c->Ask(ui_test::RequestClient::Frame(9)).size() > 5;  // positions and velocities
  });
  Reader host([] {
    double positions[6], velocities[6];
    return QLN_MA_ReadPos(positions, velocities) == 0;
  });
  ASSERT_TRUE(client.AnswersMore(20));
  RemoveAxis(setup, "Y");
  ASSERT_TRUE(client.AnswersMore(20));
  ASSERT_TRUE(host.AnswersMore(20));
  RemoveAxis(setup, "X");
  ASSERT_TRUE(client.AnswersMore(20));
  client.Stop();
  host.Stop();
  EXPECT_EQ(client.Failed(), 0);
  EXPECT_EQ(host.Failed(), 0);
  EXPECT_EQ(LV_GetCountAxisOfManip(), 1);
  QLNManipulatorInfo info;
  ASSERT_EQ(QLN_MA_GetManipulatorInfo(&info), 0);
  EXPECT_STREQ(info.axes[0].name, "R");
  EXPECT_TRUE(WaitFor([] { return QLN_MA_Status() == 1; }));  // the manipulator polls again
}

TEST_F(SetupWithOutsideCallers, TheObjectInterfaceHandsOutTheSetupWindowAndKeepsReadingThroughDeletions) {
  WrapperManipulator wrapper;
  auto* setup = dynamic_cast<TManipulatorSetupForm*>(static_cast<platform::VclForm*>(wrapper.GetSetupForm()));
  ASSERT_NE(setup, nullptr);
  std::string path = rig_.configPath;
  ASSERT_EQ(wrapper.LoadConfiguration(path.data()), 1);
  ASSERT_TRUE(WaitFor([&] { return ui_test::AllAtRest(wrapper.GetManipulator()); }));
  setup->RefreshView();
  setup->Show();
  Advanced(setup);

  Reader host([&wrapper] {
    double positions[3], targets[3], velocities[3];
    return wrapper.ReadPositions(positions, targets, velocities, 3) == 1;
  });
  ASSERT_TRUE(host.AnswersMore(20));
  RemoveAxis(setup, "X");
  ASSERT_TRUE(host.AnswersMore(20));
  RemoveAxis(setup, "R");
  ASSERT_TRUE(host.AnswersMore(20));
  host.Stop();
  EXPECT_EQ(host.Failed(), 0);
  int32_t count = 0;
  wrapper.GetAxesCount(&count);
  EXPECT_EQ(count, 1);
}

}  // namespace
