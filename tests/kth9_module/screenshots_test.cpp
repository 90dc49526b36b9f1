// Pictures of the real windows on a (virtual) X display, kept in build/screenshots: the shell
// Orvex running the heating driver on the controller simulator with its live panel, and the
// setup form over the panel. Run under xvfb-run.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <fstream>
#include <thread>

#include "driver_on_simulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kth9test::WaitFor;

QImage GrabScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage() : QImage();
}

fs::path Keep(const QImage& picture, const char* name) {
  const fs::path dir = fs::path(ORVEX_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  const fs::path path = dir / name;
  picture.save(QString::fromStdString(path.string()));
  return path;
}

// Differing pixels of two pictures inside a box.
int Changed(const QImage& a, const QImage& b, const QRect& box) {
  if (!a.rect().contains(box) || !b.rect().contains(box)) return 0;
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++count;
  return count;
}

// Pixels of a box that differ from its first one: 0 for an empty area.
int Drawn(const QImage& picture, const QRect& box) {
  if (!picture.rect().contains(box)) return 0;
  const QRgb first = picture.pixel(box.topLeft());
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (picture.pixel(x, y) != first) ++count;
  return count;
}

TEST(Screenshots, TheShellWithTheLiveHeatingPanel) {
  kth9test::RunFolder folder("kth9-shell");
  fs::create_symlink(kth9test::RunFolder::Library(), folder.Path() / "KTH9.so");
  // The simulated controller runs a minute a second: zone 1 heats toward 180 °C, zone 2 cools.
  kth9sim::Kth9Simulator::Options options;
  options.tcpPort = 0;
  options.timeScale = 60;
  kth9sim::Kth9Simulator simulator(options);
  simulator.Controller().With([](kth9sim::ControllerState& s) {
    s.zones[0].name = " OVEN";
    s.zones[0].temperature = 40.0;
    s.zones[0].setPointTenths = 1800;
    s.zones[0].manual = true;
    s.zones[0].regulatorOn = true;
    s.zones[1].name = "FLANG";
    s.zones[1].temperature = 96.0;
    s.zones[1].targetMinutes = 240;
  });
  std::string error;
  ASSERT_TRUE(simulator.Start(&error)) << error;
  {
    std::ofstream ini(folder.Path() / "Orvex.ini", std::ios::binary);
    ini << "[GlobalSettings]\r\nModulesCount=1\r\n[Module0]\r\nPath=./KTH9.so\r\nName=KTH9\r\n"
        << "[Module0-Driver]\r\nDriver_DummyMode=0\r\n[Module0-Driver(13)]\r\nCommunicationType=1\r\n"
        << "[Module0-Driver(13)_PC_TCP_TCP]\r\nTCPAddress=127.0.0.1\r\nTCPPort=" << simulator.TcpPort() << "\r\n"
        << "[Module0Form]\r\nFormPosX=60\r\nFormPosY=60\r\nDescription=Bakeout\r\n";
  }
  // A runtime folder of its own, so no other Orvex on this machine stops this one.
  const fs::path runtime = folder.Path() / "xdg";
  fs::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  const std::string program = ORVEX_RUN_DIR "/Orvex";
  const std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime.string();
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.push_back(*e);
  environment.push_back(const_cast<char*>(runtimeVariable.c_str()));
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t shell = -1;
  ASSERT_EQ(posix_spawn(&shell, program.c_str(), &actions, nullptr, argv, environment.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Several cycles of the device, and the panel drawn on the screen; then its values move.
  const QRect panel(60, 60, 213, 245);
  const QRect zone1(60 + 62, 60 + 61, 142, 60);
  EXPECT_TRUE(WaitFor([&] { return simulator.Peer().RequestCount() >= 40; }, 60000));
  QImage first;
  EXPECT_TRUE(WaitFor([&] { return Drawn(first = GrabScreen(), panel) > 5000; }, 60000)) << "the panel is not drawn";
  Keep(first, "kth9_shell_live_panel.png");
  QImage later;
  EXPECT_TRUE(WaitFor([&] { return Changed(first, later = GrabScreen(), zone1) > 20; }, 60000))
      << "zone 1's time and temperature do not move";
  Keep(later, "kth9_shell_live_panel_later.png");

  kill(shell, SIGTERM);
  int status = 0;
  bool ended = WaitFor([&] { return waitpid(shell, &status, WNOHANG) == shell; }, 10000);
  if (!ended) {
    kill(shell, SIGKILL);
    waitpid(shell, &status, 0);
  }
  simulator.Stop();

  ASSERT_FALSE(first.isNull());
}

class SetupFormScreenshot : public kth9test::DriverOnSimulator {};

TEST_F(SetupFormScreenshot, TheSetupFormOverThePanel) {
  panel_->SetPosition(40, 40);
  panel_->Show();
  SwitchOn();
  setup_->move(300, 30);
  setup_->Show();
  ASSERT_TRUE(WaitFor([&] { return setup_->IsApplying(); }));
  const QRect form(setup_->geometry());
  QImage picture;
  EXPECT_TRUE(WaitFor([&] { return Drawn(picture = GrabScreen(), form) > 5000; }, 60000)) << "the form is not drawn";
  Keep(picture, "kth9_setup_form.png");
  ASSERT_FALSE(picture.isNull());
  setup_->ButtonCancel->click();
}

}  // namespace
