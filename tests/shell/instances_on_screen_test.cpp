// Orvex as shipped on a real X screen with two heating drivers of one name, each on a simulator of
// its own: the two panels stand apart on the screen (read from the X server), and the tray menu
// names each instance (the entries a scripted hand saw when it opened the menu). A driver on a
// port that does not exist, or on a TCP address that refuses, names the port and its device path,
// or the address, and the reason in Orvex's log and in its panel's tip.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kth9_on_loopback.h"
#include "orvex_process.h"
#include "sim/kth9/kth9_simulator.h"
#include "x_screen.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRun = ORVEX_RUN_DIR;

std::string TcpModule(int n, uint16_t port) {
  const std::string m = "Module" + std::to_string(n);
  return "[" + m + "]\r\nPath=./KTH9.so\r\n[" + m + "-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=1000\r\n[" + m +
         "-Driver(13)]\r\nCommunicationType=1\r\n[" + m + "-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort=" +
         std::to_string(port) + "\r\n";
}

class OrvexOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-instances-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* entry : {"KTH9.so", "dll", "DeviceStatus"}) fs::create_symlink(kRun / entry, dir_ / entry);
    fs::create_directory(dir_ / "com");
  }
  void TearDown() override { fs::remove_all(dir_); }

  pid_t Start() {
    return orvex_test::StartOrvex(dir_, fs::path(ORVEX_BINARY_DIR) / "tests/orvex_menu_probe",
                                  {{"ORVEX_PROBE_GO_FILE", (dir_ / "go").string()},
                                   {"ORVEX_PROBE_MENU_FILE", (dir_ / "menu.txt").string()},
                                   {"ORVEX_PROBE_TIPS_FILE", (dir_ / "tips.txt").string()},
                                   {"ORVEX_COM_DIR", (dir_ / "com").string()}});
  }
  // Lets the scripted hand open the menu and close Orvex; the exit status.
  int CloseFromTheMenu(pid_t pid) {
    std::ofstream(dir_ / "go") << "go\n";
    return orvex_test::WaitForExit(pid, std::chrono::seconds(120));
  }
  std::string Log() const { return orvex_test::ReadFile(dir_ / "orvex.log"); }

  fs::path dir_;
};

TEST_F(OrvexOnScreen, TwoHeatersStandApartAndTheMenuNamesEach) {
  auto first = orvex_test::Kth9OnLoopback();
  auto second = orvex_test::Kth9OnLoopback();
  ASSERT_TRUE(first && second);
  std::ofstream(dir_ / "Orvex.ini", std::ios::binary)
      << "[GlobalSettings]\r\nModulesCount=2\r\n" << TcpModule(0, first->TcpPort()) << TcpModule(1, second->TcpPort());
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);

  xscreen::Screen screen;
  std::vector<xscreen::Window> panels;
  // A panel is mapped where it was made and moved to its place just after: wait for the places.
  const auto apart = [&] {
    return panels.size() == 2 && std::abs(panels[0].x - panels[1].x) >= 32 && std::abs(panels[0].y - panels[1].y) >= 32;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!apart() && std::chrono::steady_clock::now() < deadline) {
    panels.clear();
    for (const xscreen::Window& w : screen.Windows())
      if (w.title.rfind("KTH", 0) == 0) panels.push_back(w);  // the panels' windows
    if (!apart()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string titles;
  for (const xscreen::Window& w : screen.Windows()) titles += " '" + w.title + "'";
  ASSERT_EQ(panels.size(), 2u) << "windows:" << titles << "\n" << Log();
  EXPECT_GE(std::abs(panels[0].x - panels[1].x), 32) << "one panel covers the other";
  EXPECT_GE(std::abs(panels[0].y - panels[1].y), 32) << "one panel covers the other";

  ASSERT_EQ(CloseFromTheMenu(pid), 0) << Log();
  const std::string menu = orvex_test::ReadFile(dir_ / "menu.txt");
  for (const char* entry : {"  Hide KTH9 (1)\n", "  Remove KTH9 (1)\n", "  Hide KTH9 (2)\n", "  Remove KTH9 (2)\n"})
    EXPECT_NE(menu.find(entry), std::string::npos) << entry << " is missing from:\n" << menu;
}

TEST_F(OrvexOnScreen, ALineThatFailsIsNamedWithItsDeviceOrAddressAndReason) {
  // An adapter that is unplugged: its link names a device that is not there.
  fs::create_symlink(dir_ / "com/unplugged", dir_ / "com/COM9");
  // A TCP controller that refuses: a loopback port bound by a socket that never listens.
  const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t refusingPort = ntohs(address.sin_port);
  struct Case {
    const char* line;
    std::string module;
    std::string reason;
  };
  const Case cases[] = {
      {"serial",
       "[Module0]\r\nPath=./KTH9.so\r\n[Module0-Driver]\r\nDriver_DummyMode=0\r\nDriver_RepeatTime=500\r\n"
       "[Module0-Driver(13)]\r\nCommunicationType=0\r\n[Module0-Driver(13)_PC_TCP]\r\nCommunicationType=0\r\n"
       "[Module0-Driver(13)(0)(0)]\r\nPortNo=COM9\r\n",
       "COM9: cannot open '" + (dir_ / "com/COM9").string() + "': No such file or directory"},
      {"TCP", TcpModule(0, refusingPort), "127.0.0.1:" + std::to_string(refusingPort) + ": Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(dir_ / "Orvex.ini", std::ios::binary) << "[GlobalSettings]\r\nModulesCount=1\r\n" << c.module;
    fs::remove(dir_ / "go");
    fs::remove(dir_ / "tips.txt");
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string expected = "KTH9: No communication: " + c.reason;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(CloseFromTheMenu(pid), 0) << Log();
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
    const std::string tips = orvex_test::ReadFile(dir_ / "tips.txt");
    EXPECT_NE(tips.find(": No communication: " + c.reason + "\n"), std::string::npos) << "tips:\n" << tips;
  }
  close(refusing);
}

}  // namespace
