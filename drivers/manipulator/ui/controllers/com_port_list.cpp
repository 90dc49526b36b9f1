#include "drivers/manipulator/ui/controllers/com_port_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/com_port_path.h"

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;  // follows links: a dangling one is no device
}

// An on-board port is there when the serial core knows a UART behind it (type not 0); without
// that view the device node alone decides.
bool OnBoardPortPresent(const ComPortList::Places& places, const std::string& name) {
  std::ifstream type(places.sysTtyDir + "/" + name + "/type");
  int uart = 0;
  if (type >> uart) return uart != 0;
  return Exists(places.devDir + "/" + name);
}

}  // namespace

int ComPortList::EntryNumber(const std::string& name) {
  if (name.size() <= 3 || !std::isdigit(static_cast<unsigned char>(name[3]))) return -1;
  const int number = platform::ComPortNumber(name);
  return number > 0 ? number : -1;
}

std::vector<int> ComPortList::Find(const Places& places) {
  std::set<int> found;
  std::set<int> linked;  // numbers the COM folder takes over, present or not
  std::error_code ec;
  if (!places.comDir.empty()) {
    for (const fs::directory_entry& entry : fs::directory_iterator(places.comDir, ec)) {
      const int number = EntryNumber(entry.path().filename().string());
      if (number <= 0) continue;
      linked.insert(number);
      if (Exists(entry.path().string())) found.insert(number);
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(places.devDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ttyS", 0) != 0 || name.size() == 4) continue;
    if (!std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
    const int number = std::atoi(name.c_str() + 4) + 1;
    if (linked.count(number) == 0 && OnBoardPortPresent(places, name)) found.insert(number);
  }
  return {found.begin(), found.end()};
}

std::string ComPortList::ComDirectory() {
  const char* dir = std::getenv("ORVEX_COM_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "./com";
}

std::vector<int> ComPortList::FindHere() {
  Places places;
  places.comDir = ComDirectory();
  return Find(places);
}
