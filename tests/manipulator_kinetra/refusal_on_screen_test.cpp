// A move that is refused on a display is answered at once, with nobody at the screen to close the
// message that says why: kinetra_host on a virtual X screen answering a ZeroMQ client, and this
// program, on the same screen, as the C host (LV_MoveToAxis) and the C++ host (the object
// interface's RunAll) of Kinetra.so. Each door is asked twice: the first message is still open.
#include <dlfcn.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "drivers/manipulator/host/abstract_manipulator.h"
#include "remote_host.h"

namespace remote_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run directory of this process's own: config.ini naming a configuration of X (-10..10 mm) on a
// QSD controller of line COMn.
class LocalLine {
 public:
  LocalLine(int com, const char* name) : dir_(MadeDir(name)) {
    ::setenv("ORVEX_COM_DIR", dir_.c_str(), 1);
    qsd_ = std::make_unique<qsdsim::QsdSimulator>(qsdsim::QsdSimulator::Options{dir_.string(), com});
    qsd_->AddController(kX, 1);
    qsd_->Start();
    zcf = (dir_ / "refusal.zcf").string();
    std::ofstream(zcf, std::ios::binary)
        << "[Manipulator]\nAxesCount=1\n[Axis0]\nName=X\nMotorDeviceAddress=1\nMotorLogicalGroup=1\nAxisPortNo=" << com
        << "\nProtocolTimeOut=250\nMotorStepsPerRev=400\nGear=1\nMinVelocity=0.1\nMaxVelocity=40\nVelocity=10\n"
           "EnableControlRange=0\nMinPosition=-10\nMaxPosition=10\n";
    std::ofstream(dir_ / "config.ini", std::ios::binary) << "[Manipulator]\nPath=" << zcf << "\n";
  }
  ~LocalLine() {
    qsd_->Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Moving() { return qsd_->State(kX).moving; }
  // A folder of this run's own: another run of the test beside it (two builds on one machine)
  // neither removes it nor takes its links.
  static fs::path MadeDir(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string("kinetra-refusal-") + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + pattern);
    return pattern;
  }
  const fs::path& Dir() const { return dir_; }
  std::string zcf;

 private:
  fs::path dir_;
  std::unique_ptr<qsdsim::QsdSimulator> qsd_;
};

void* Library() {
  static void* kinetra = ::dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
  return kinetra;
}

template <typename F>
F Function(const char* name) {
  return reinterpret_cast<F>(::dlsym(Library(), name));
}

TEST(RefusalsOnScreen, ARefusedMoveIsAnsweredAtOnceWhileItsMessageIsOpen) {
  ASSERT_NE(Library(), nullptr) << ::dlerror();
  RemoteHost host(true);
  ASSERT_GT(host.Pid(), 0);
  ASSERT_TRUE(host.Ready()) << host.Log();
  Client client(host.port, 10000);

  // The C functions' manipulator, started from config.ini of the current directory.
  LocalLine cLine(9, "c");
  const fs::path previous = fs::current_path();
  fs::current_path(cLine.Dir());
  ASSERT_EQ(Function<int32_t (*)(int32_t)>("QLN_MA_Initialize")(0), 0);
  fs::current_path(previous);
  auto status = Function<int32_t (*)()>("QLN_MA_Status");
  ASSERT_TRUE(WaitFor([&] { return status() == 1; }));

  // The object interface's manipulator, on a line of its own.
  LocalLine objectLine(10, "object");
  auto* object = static_cast<AbstractManipulator*>(Function<void* (*)()>("CreateObject")());
  ASSERT_NE(object, nullptr);
  std::string path = objectLine.zcf;
  ASSERT_EQ(object->LoadConfiguration(path.data()), 1);
  ASSERT_EQ(object->SetAxisTarget(60, 0), 1);

  const struct {
    const char* name;
    std::function<bool()> refused;  // asks for a move of X to 60 mm; true when the answer says refused
    std::function<bool()> moving;
  } doors[] = {
      {"ZeroMQ move",
       [&] {
         const float targets[6] = {60, 0}, velocities[6] = {10, 10};
         return client.Ask(Frame(8, MoveData(targets, velocities))) == Bytes{0xAA, 8, 0, 1, 2, 0, 11};
       },
       [&] { return host.State(kX).moving; }},
      {"LV_MoveToAxis", [&] { return Function<int32_t (*)(int32_t, double)>("LV_MoveToAxis")(0, 60) == -3; },
       [&] { return cLine.Moving(); }},
      {"object interface RunAll", [&] { return object->RunAll(1) == -1; }, [&] { return objectLine.Moving(); }},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    for (int time = 0; time < 2; ++time) {
      const auto asked = Clock::now();
      EXPECT_TRUE(door.refused());
      const auto took = Clock::now() - asked;
      // Answered with the message still open (nobody closes it); one that waited for a message's own
      // time-out (10 s) would come at the earliest that late.
      EXPECT_LT(took, 10s) << std::chrono::duration<double, std::milli>(took).count() << " ms";
      EXPECT_FALSE(door.moving());
    }
  }
  EXPECT_EQ(Status(client), 1);  // the host goes on answering
  delete object;
}

}  // namespace
}  // namespace remote_test
