// A host of the object interface that loads a configuration file and saves it, for the tests that
// watch a save from outside: killed during it, racing another program, on a file it cannot write.
//   config_save_client <Kinetra.so> <file.zcf> <saves> [velocity of every axis]
// Prints "loaded <result> <axes>" and "velocities <v0> <v1> ..." (as loaded), then "saving" and
// "saved <result>" for each save. With ORVEX_MARK_SAVE set it stops itself (SIGSTOP) before its
// first save, for kill_at_syscall to count that save's system calls from there.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/manipulator_host/kinetra_object_library.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <Kinetra.so> <file.zcf> <saves> [velocity]\n", argv[0]);
    return 2;
  }
  const KinetraObjectInterface kinetra(argv[1]);
  if (!kinetra.Usable()) return 2;
  auto* manipulator = kinetra.NewManipulator();
  std::string path = argv[2];
  const int loaded = manipulator->LoadConfiguration(path.data());
  int32_t axes = 0;
  manipulator->GetAxesCount(&axes);
  std::printf("loaded %d %d\n", loaded, axes);
  std::vector<double> positions(static_cast<size_t>(axes) + 1), targets(positions), velocities(positions);
  manipulator->ReadPositions(positions.data(), targets.data(), velocities.data(), axes);
  std::printf("velocities");
  for (int i = 0; i < axes; ++i) std::printf(" %g", velocities[static_cast<size_t>(i)]);
  std::printf("\n");
  bool mark = std::getenv("ORVEX_MARK_SAVE") != nullptr;
  if (argc > 4)
    for (int i = 0; i < axes; ++i) manipulator->SetAxisVelocity(std::atof(argv[4]), i);
  for (int n = std::atoi(argv[3]); n > 0; --n) {
    std::printf("saving\n");
    std::fflush(stdout);
    if (mark) ::raise(SIGSTOP);
    mark = false;
    std::printf("saved %d\n", manipulator->SaveConfiguration(path.data()));
    std::fflush(stdout);
  }
  delete manipulator;
  ::dlclose(kinetra.library);
  return 0;
}
