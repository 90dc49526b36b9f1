// The built Kinetra.so as a host sees it: loaded by path, bound by export name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>

#include "drivers/manipulator/host/abstract_manipulator.h"

namespace {

// Loads the built library at run time and checks it through its exported names, first with no
// manipulator present and then through an object that reads a small configuration file. Each test
// gets a freshly opened handle and its own temporary current directory, which teardown leaves
// before deleting it. The handle is closed last, so an object obtained from the library has to be
// deleted within the test body, while its code is still mapped.
class KinetraLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(ORVEX_RUN_DIR "/Kinetra.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // The library writes config.ini into the current directory: give it a folder of its own.
    char pattern[] = "/tmp/kinetra-dl-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern is a writable array and is copied
    // to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    if (handle_) dlclose(handle_);
  }
  // dlsym yields a bare address and the cast checks nothing, so F must match the export's real
  // signature.
  template <typename F>
  F Get(const char* name) {
    void* p = dlsym(handle_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }

  void* handle_ = nullptr;
  std::filesystem::path dir_, old_;
};

TEST_F(KinetraLibrary, BeforeInitialisationTheFunctionsActAsWithoutAManipulator) {
  using IntFn = int32_t (*)();
  using IntArg = int32_t (*)(int32_t);
  EXPECT_EQ(Get<IntFn>("QLN_MA_Status")(), 3);
  EXPECT_EQ(Get<IntFn>("LV_StatusManip")(), 3);
  EXPECT_EQ(Get<IntFn>("LV_GetCountAxisOfManip")(), -1);
  EXPECT_EQ(Get<IntFn>("LV_StopManip")(), -1);
  EXPECT_EQ(Get<int32_t (*)(int32_t, double)>("LV_MoveToAxis")(0, 1.0), -1);
  EXPECT_EQ(Get<IntArg>("QLN_MA_DisplayMessages")(0), 3);
  EXPECT_FALSE(Get<bool (*)()>("QLN_MA_Setup")());
  EXPECT_STREQ(Get<const char* (*)()>("QLN_MA_GetLibInfo")(), "");
  int32_t resolution = 0;
  EXPECT_EQ(Get<int32_t (*)(int32_t*, int32_t)>("QLN_MA_GetResolution")(&resolution, 0), 0);
  EXPECT_EQ(resolution, 10000);
  uint8_t record[497];
  // The 0xEE fill makes the zero check meaningful: a byte the call left untouched would still read
  // 0xEE.
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(Get<int32_t (*)(void*)>("QLN_MA_GetManipulatorInfo")(record), 0);
  for (uint8_t b : record) ASSERT_EQ(b, 0);
  double t[6] = {}, v[6] = {};
  EXPECT_EQ(Get<int32_t (*)(double*, double*)>("QLN_MA_MoveTo")(t, v), 0);
  EXPECT_EQ(Get<int32_t (*)(double*, double*)>("LV_ReadPosManip")(t, v), -1);
  // Internal names stay hidden.
  EXPECT_EQ(dlsym(handle_, "ReleaseManipulatorForm"), nullptr);
}

TEST_F(KinetraLibrary, CreateObjectDrivesAManipulatorLoadedFromAFile) {
  // Axis keys count from zero: IsRotatoric1 makes the second axis, R, rotary, while X has no such
  // key and is expected to be linear in mm.
  std::ofstream(dir_ / "m.zcf") << "[Manipulator]\nAxesCount=2\nIsRotatoric1=1\n"
                                    "[Axis0]\nName=X\nGear=1\nMinVelocity=0.5\nMaxVelocity=2\n"
                                    "[Axis1]\nName=R\nGear=100\nMaxPosition=360\nVisualAutoCalibration=1\n";
  auto* object = static_cast<AbstractManipulator*>(Get<void* (*)()>("CreateObject")());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetInterfaceVersion(), "1.1.0");
  int32_t count = -1;
  EXPECT_EQ(object->GetAxesCount(&count), 1);
  EXPECT_EQ(count, 0);
  std::string path = (dir_ / "m.zcf").string();
  EXPECT_EQ(object->LoadConfiguration(path.data()), 1);
  EXPECT_EQ(object->GetConfigPath(), path);
  EXPECT_EQ(object->GetAxesCount(&count), 1);
  EXPECT_EQ(count, 2);

  // A velocity out of range is limited, not rejected: 5.0 against MaxVelocity=2 still returns 1
  // and reads back as 2.0.
  EXPECT_EQ(object->SetAxisVelocity(5.0, 0), 1);
  EXPECT_EQ(object->SetAxisVelocity(0.1, 1), 1);
  double p[2], t[2], v[2];
  EXPECT_EQ(object->ReadPositions(p, t, v, 2), 1);
  EXPECT_EQ(v[0], 2.0);  // raised to the maximum

  AxisInfoRecord info[2] = {};
  EXPECT_EQ(object->GetAxesInfo(info, 2), 1);
  EXPECT_STREQ(info[0].name, "X");
  EXPECT_STREQ(info[0].positionUnit, "mm");
  EXPECT_EQ(info[0].linear, 1);
  EXPECT_EQ(info[1].linear, 0);
  EXPECT_EQ(info[1].maxPosition, 360.0);

  // The controller on no port never answers.
  AxisStatusRecord status[2] = {};
  EXPECT_EQ(object->GetAxesStatus(status, 2), 1);
  EXPECT_STREQ(status[0].text, "No Communication");
  EXPECT_EQ(status[1].calibrationAvailable, 1);
  EXPECT_EQ(status[1].rotary, 1);

  EXPECT_EQ(object->MoveAxis("Nothing"), -1);
  EXPECT_EQ(object->StopAll(), 1);
  std::string missing = (dir_ / "missing.zcf").string();
  // Saving to a path where no file exists fails, and the config.ini check below shows that m.zcf
  // is still the recorded path.
  EXPECT_EQ(object->SaveConfiguration(missing.data()), -1);
  delete object;
  std::ifstream ini(dir_ / "config.ini");
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("Path=" + path), std::string::npos);
}

}  // namespace
