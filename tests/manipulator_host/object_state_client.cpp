// A host of the object interface driven line by line from standard input, for the tests that watch
// what it says of motion (GetState, GetAxesStatus) while the QSD simulator's controllers move:
//   object_state_client <Kinetra.so>
// Prints "ready", then one answer per request:
//   load <file>            -> "load <result> <axes>"
//   look                   -> "state <GetState>", then per axis
//                             "axis <i> code <c> arrived <0|1> position <folded> text <status text>",
//                             then "end" (the state is asked first, the axes after it)
//   target <axis> <value>, velocity <axis> <value>, runall, stopall, moveaxis <name>
//                          -> "<request> <result>"
//   new                    -> "new": the object deleted and a fresh one made
//   quit                   -> the object deleted, "bye"
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/manipulator_host/kinetra_object_library.h"

namespace {

void Look(AbstractManipulator* m) {
  int32_t state = 0;
  m->GetState(&state);
  int32_t count = 0;
  m->GetAxesCount(&count);
  std::vector<AxisStatusRecord> status(count);
  std::vector<double> positions(count), targets(count), velocities(count);
  m->GetAxesStatus(status.data(), count);
  m->ReadPositions(positions.data(), targets.data(), velocities.data(), count);
  std::printf("state %d\n", state);
  for (int i = 0; i < count; ++i)
    std::printf("axis %d code %d arrived %d position %.4f text %s\n", i, status[i].code, status[i].arrived,
                positions[i], status[i].text);
  std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <Kinetra.so>\n", argv[0]);
    return 2;
  }
  const KinetraObjectInterface kinetra(argv[1]);
  if (!kinetra.Usable()) return 2;
  AbstractManipulator* m = kinetra.NewManipulator();
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string request;
    in >> request;
    if (request == "load") {
      std::string path;
      in >> path;
      const int32_t result = m->LoadConfiguration(path.data());
      int32_t count = 0;
      m->GetAxesCount(&count);
      std::printf("load %d %d\n", result, count);
    } else if (request == "look") {
      Look(m);
    } else if (request == "target" || request == "velocity") {
      int axis = 0;
      double value = 0;
      in >> axis >> value;
      const int32_t result = request == "target" ? m->SetAxisTarget(value, axis) : m->SetAxisVelocity(value, axis);
      std::printf("%s %d\n", request.c_str(), result);
    } else if (request == "runall") {
      std::printf("runall %d\n", m->RunAll(1));
    } else if (request == "stopall") {
      std::printf("stopall %d\n", m->StopAll());
    } else if (request == "moveaxis") {
      std::string name;
      in >> name;
      std::printf("moveaxis %d\n", m->MoveAxis(name));
    } else if (request == "new") {
      delete m;
      m = kinetra.NewManipulator();
      std::printf("new\n");
    } else if (request == "quit") {
      break;
    } else {
      std::printf("unknown %s\n", request.c_str());
    }
    std::fflush(stdout);
  }
  delete m;
  std::printf("bye\n");
  return 0;
}
