#pragma once
// The serial ports a controller page offers, by COM number: each COMn entry of the COM folder
// whose device is there (the link may point at a USB adapter, an ACM modem or a pseudo-terminal),
// and each on-board port /dev/ttySk as COM(k+1) that the COM folder does not take over. Ports
// behind /dev/ttyUSB* and /dev/ttyACM* have no number of their own: they are reached through a
// COMn link, and listed when that link leads to them.
#include <string>
#include <vector>

class ComPortList {
 public:
  struct Places {
    std::string comDir;                        // the COM folder
    std::string devDir = "/dev";               // where the ttyS nodes are
    std::string sysTtyDir = "/sys/class/tty";  // the serial core's view of them
  };

  // The COM numbers found, ascending, each once.
  static std::vector<int> Find(const Places& places);
  // The COM folder in use ($ORVEX_COM_DIR, else ./com).
  static std::string ComDirectory();
  // The ports of this machine.
  static std::vector<int> FindHere();

  // The number of a COM folder entry: a name of more than three characters that starts with
  // "COM" in any letter case, whose fourth character is a digit and whose rest is a number above
  // 0; else -1.
  static int EntryNumber(const std::string& name);
};
