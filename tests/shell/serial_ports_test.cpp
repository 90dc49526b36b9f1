// The heating driver's line moved by its user in Orvex as shipped, on a real X screen: a scripted
// hand opens the panel's "COM and TCP Settings" and applies another port, TCP/IP, or a port again.
// A serial port no driver uses any more is closed (read from the program's open files), so the
// same device is at once usable again, under its own name or another one, by this program as by
// any other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "orvex_process.h"
#include "sim/kth9/kth9_simulator.h"
#include "tests/support/wait_for.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;

class OrvexSerialPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* entry : {"KTH9.so", "dll", "DeviceStatus"}) fs::create_symlink(kRun / entry, dir_ / entry);
    fs::create_directory(dir_ / "com");
    first_ = Simulator("COM3", -1);
    second_ = Simulator("COM9", 0);
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::unique_ptr<kth9sim::Kth9Simulator> Simulator(const char* link, int tcpPort) {
    kth9sim::Kth9Simulator::Options options;
    options.linkDir = (dir_ / "com").string();
    options.linkName = link;
    options.tcpPort = tcpPort;
    auto sim = std::make_unique<kth9sim::Kth9Simulator>(options);
    std::string error;
    EXPECT_TRUE(sim->Start(&error)) << error;
    return sim;
  }
  // Whether Orvex holds that device open.
  bool Holds(pid_t pid, const std::string& device) const {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
      if (fs::read_symlink(fd.path(), ec) == device) return true;
    return false;
  }
  // The controller hears new requests: the driver talks to it.
  static bool Polled(kth9sim::Kth9Simulator& sim) {
    const size_t before = sim.Peer().RequestCount();
    return WaitFor([&] { return sim.Peer().RequestCount() > before + 2; }, 60);
  }
  // The hand's next step, and the wait until it has pressed Apply.
  bool Step(const std::string& step) {
    std::ofstream(dir_ / "steps", std::ios::app) << step << "\n";
    ++steps_;
    return WaitFor([&] {
      return orvex_test::ReadFile(dir_ / "done").find("done " + std::to_string(steps_) + "\n") != std::string::npos;
    });
  }
  std::string Log() const { return orvex_test::ReadFile(dir_ / "orvex.log"); }

  fs::path dir_;
  std::unique_ptr<kth9sim::Kth9Simulator> first_, second_;
  int steps_ = 0;
};

TEST_F(OrvexSerialPorts, APortNoDriverUsesIsClosedAndItsDeviceFreeAgain) {
  std::ofstream(dir_ / "Orvex.ini", std::ios::binary)
      << "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\n[Module0-Driver]\r\n"
         "Driver_DummyMode=0\r\nDriver_RepeatTime=200\r\n[Module0-Driver(13)]\r\nCommunicationType=0\r\n"
         "[Module0-Driver(13)_PC_TCP]\r\nCommunicationType=0\r\n[Module0-Driver(13)_PC_TCP_TCP]\r\n"
         "TCPAddress=127.0.0.1\r\nTCPPort="
      << second_->TcpPort() << "\r\n[Module0-Driver(13)(0)(0)]\r\nPortNo=COM3\r\n";
  // The first controller's device under a second name, as a second adapter link to it would be.
  fs::create_symlink(first_->SlavePath(), dir_ / "com/COM4");
  std::ofstream(dir_ / "steps");
  const pid_t pid = orvex_test::StartOrvex(dir_, fs::path(ORVEX_BINARY_DIR) / "tests/orvex_port_probe",
                                           {{"ORVEX_PROBE_PORT_FILE", (dir_ / "steps").string()},
                                            {"ORVEX_PROBE_DONE_FILE", (dir_ / "done").string()},
                                            {"ORVEX_COM_DIR", (dir_ / "com").string()}});
  ASSERT_GT(pid, 0);
  const std::string firstDevice = first_->SlavePath(), secondDevice = second_->SlavePath();
  ASSERT_TRUE(Polled(*first_)) << Log();
  EXPECT_TRUE(Holds(pid, firstDevice));

  // To another port: the one left is closed with the move.
  ASSERT_TRUE(Step("COM COM9")) << Log();
  ASSERT_TRUE(Polled(*second_)) << Log();
  EXPECT_TRUE(WaitFor([&] { return !Holds(pid, firstDevice); }, 10)) << "COM3 stays open after the move to COM9";

  // To TCP/IP: the port, no longer used by any exchange, is closed a few seconds later.
  ASSERT_TRUE(Step("TCP")) << Log();
  ASSERT_TRUE(WaitFor([&] { return second_->Peer().TcpAccepts() > 0; })) << Log();
  const auto movedToTcp = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return !Holds(pid, secondDevice); }, 60)) << "COM9 stays open after the move to TCP";
  std::printf("COM9 closed %.1f s after the move to TCP/IP\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - movedToTcp).count());

  // Back to the first device: under its own name, then under the second name while the first
  // name had it.
  ASSERT_TRUE(Step("COM COM3")) << Log();
  ASSERT_TRUE(Polled(*first_)) << Log();
  ASSERT_TRUE(Step("COM COM4")) << Log();
  EXPECT_TRUE(Polled(*first_)) << Log();
  EXPECT_EQ(Log().find("in use by another program"), std::string::npos) << Log();

  ::kill(pid, SIGTERM);
  EXPECT_EQ(orvex_test::WaitForExit(pid, std::chrono::seconds(120)), 0) << Log();
}

}  // namespace
