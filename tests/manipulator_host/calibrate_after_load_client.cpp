// A host of the object interface that asks for a calibration the moment a load returns, as a
// script that sets up and calibrates its manipulator does, for calibrate_after_load_test.py.
//   calibrate_after_load_client <Kinetra.so> <template.zcf> <file.zcf> <runs>
// Each run copies the template (an uncalibrated axis 0) to the file, creates an object, loads the
// file and calibrates axis 0 at once, then loads the file again into the same object and
// calibrates again at once. Prints one line per calibration:
//   "<fresh|reload> <run> before <0|1> calibrated <0|1> position <folded position> after <seconds>"
// (before: whether the axis read calibrated once loaded, ahead of the request)
// and exits 1 at the first calibration that did not end calibrated within a minute.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/manipulator_host/kinetra_object_library.h"

namespace {

using Clock = std::chrono::steady_clock;

// The file holds the text (read whole).
bool FileHolds(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

// Calibrates axis 0 and waits for it to rest calibrated; true when it did. The run writes its
// outcome into the file once the axis reads calibrated: the file is not overwritten before.
bool CalibrateAtOnce(AbstractManipulator* m, const std::string& path, const char* kind, int run) {
  AxisStatusRecord status{};
  m->GetAxesStatus(&status, 1);
  const int before = status.calibrated != 0 ? 1 : 0;  // as the file loaded has it
  const Clock::time_point start = Clock::now();
  const int32_t asked = m->CalibrateAxis(0);
  bool calibrated = false;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    m->GetAxesStatus(&status, 1);
    if (status.calibrated != 0 && status.code == KINETRA_AXIS_AT_REST) {
      calibrated = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The counters read 0 once the axis has read its controller after the zero.
  double position = 0, target = 0, velocity = 0;
  const Clock::time_point calibratedAt = Clock::now();
  do {
    m->ReadPositions(&position, &target, &velocity, 1);
    m->GetAxesStatus(&status, 1);
    if (position == 0.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (calibrated && Clock::now() - calibratedAt < std::chrono::seconds(5));
  while (calibrated && !FileHolds(path, "Calibrated=1") && Clock::now() - calibratedAt < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::printf("%s %d before %d calibrated %d asked %d position %.4f after %.2f status %s\n", kind, run, before,
              calibrated ? 1 : 0, asked, position, std::chrono::duration<double>(calibratedAt - start).count(),
              status.text);
  std::fflush(stdout);
  return calibrated;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <Kinetra.so> <template.zcf> <file.zcf> <runs>\n", argv[0]);
    return 2;
  }
  const KinetraObjectInterface kinetra(argv[1]);
  if (!kinetra.Usable()) return 2;
  const std::filesystem::path templateFile = argv[2];
  std::string path = argv[3];
  const auto fresh = [&] {
    std::filesystem::copy_file(templateFile, path, std::filesystem::copy_options::overwrite_existing);
  };
  for (int run = 0, runs = std::atoi(argv[4]); run < runs; ++run) {
    fresh();
    auto* manipulator = kinetra.NewManipulator();
    if (manipulator->LoadConfiguration(path.data()) != 1) return 2;
    bool calibrated = CalibrateAtOnce(manipulator, path, "fresh", run);
    if (calibrated) {
      fresh();
      if (manipulator->LoadConfiguration(path.data()) != 1) return 2;
      calibrated = CalibrateAtOnce(manipulator, path, "reload", run);
    }
    delete manipulator;
    if (!calibrated) return 1;  // the first failure tells
  }
  ::dlclose(kinetra.library);
  return 0;
}
