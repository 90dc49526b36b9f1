/*
 * Routes PLC operations to the selected PLC object and serves register reads from two cached
 * blocks. Writes and port or address calls pass straight through; reads go through Locate, which
 * finds the block and index, and Refresh, which renews the block when it is too old. Until
 * SelectDriver has chosen a PLC, operations answer -1. The blocks are shared by the reading
 * threads under one mutex, which is released while the PLC is being read.
 */
#include "drivers/manipulator/core/plc/plc_protocol.h"

#include <algorithm>
#include <string>

#include "drivers/manipulator/core/plc/qn_cpu.h"
#include "drivers/manipulator/core/plc/tzmfx3ucom.h"
#include "drivers/manipulator/core/plc/tzmq03ude_eth.h"
#include "platform/clock.h"

PLCProtocol::PLCProtocol()
    : qnCpu_(std::make_unique<QnCPU>()),
      q03ude_(std::make_unique<TZMQ03UDE_ETH>()),
      fx3u_(std::make_unique<TZMFX3UCOM>()) {}

PLCProtocol::~PLCProtocol() = default;

PLCProtocol* PLCProtocol::GetInstance() {
  static PLCProtocol* instance = new PLCProtocol;  // lives until the module is unloaded
  return instance;
}

void PLCProtocol::SelectDriver(int type) {
  driverType_ = type;
  switch (type) {
    case kQnCPU:
      active_ = qnCpu_.get();
      break;
    case kQ03UDE:
      active_ = q03ude_.get();
      break;
    case kFX3U:
      active_ = fx3u_.get();
      break;
    default:
      break;
  }
}

// False before the first selection, since the active pointer is then null.
bool PLCProtocol::IsFX3UActive() const { return active_.load() == fx3u_.get(); }

int PLCProtocol::Open() {
  // The atomic pointer is loaded once, so the null check and the call use the same PLC even if
  // SelectDriver switches meanwhile. The other pass-through methods do the same.
  PLCInterface* plc = active_;
  return plc ? plc->Open(true) : -1;
}

int PLCProtocol::Close() {
  PLCInterface* plc = active_;
  return plc ? plc->Close() : -1;
}

int PLCProtocol::SetPort(int port) {
  PLCInterface* plc = active_;
  // A negative port is refused here because the cast below would turn it into a huge one.
  if (!plc || port < 0) return -1;
  return plc->SetPort(static_cast<unsigned>(port));
}

int PLCProtocol::GetPort() {
  PLCInterface* plc = active_;
  return plc ? plc->GetPort() : -1;
}

int PLCProtocol::SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane) {
  PLCInterface* plc = active_;
  return plc ? plc->SetDevice2(device, value, lane) : -1;
}

int PLCProtocol::WriteDeviceBlock(const AnsiString& device, int count, const int* words) {
  PLCInterface* plc = active_;
  return plc ? plc->WriteDeviceBlock(device, count, words) : -1;
}

int PLCProtocol::WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane) {
  PLCInterface* plc = active_;
  return plc ? plc->WriteFloat(device, value, lane) : -1;
}

int PLCProtocol::SetHostAddress(const AnsiString& address) {
  PLCInterface* plc = active_;
  return plc ? (plc->SetHostAddress(address) ? 1 : 0) : -1;
}

AnsiString PLCProtocol::GetHostAddress() {
  // Stays the answer without an active PLC, or when the PLC does not fill in an address.
  AnsiString address = "0.0.0.0";
  if (PLCInterface* plc = active_) plc->GetHostAddress(&address);
  return address;
}

// Works in three steps: claim the refresh under the lock, read the PLC without it, then store the
// outcome under the lock again. Only the caller that found the block due reads the PLC; others
// answer from the current contents. After a failed read the time stays claimed, so the next
// attempt waits out the interval as well.
int PLCProtocol::Refresh(bool upper) {
  const int first = upper ? kUpperFirst : kLowerFirst;
  const int count = upper ? kUpperCount : kLowerCount;
  bool due = false;
  {
    std::lock_guard<std::mutex> lock(blocksMutex_);
    uint64_t& last = upper ? upperTime_ : lowerTime_;
    const uint64_t now = platform::TickCount();  // the 32-bit count, high half 0
    due = now - last > kRefreshMs;               // also due when the count wrapped below the stored time
    // Taken now, so that readers meanwhile find the block not due and read what it holds.
    if (due) last = now;
  }
  // The PLC is read without the block lock: a PLC that does not answer holds up this reader for
  // its time-out, never the others.
  int words[kLowerCount > kUpperCount ? kLowerCount : kUpperCount] = {};
  bool read = false;
  if (due) {
    PLCInterface* plc = active_;
    // Without an active PLC this counts as a failed read.
    read = plc && plc->ReadDeviceBlock("D" + std::to_string(first), count, words) == 0;
  }
  std::lock_guard<std::mutex> lock(blocksMutex_);
  if (due) {
    valid_ = read;
    // D1650 to D1653 are also kept apart for IsAxisReady and ReadMirrorBit; D1650 lies at index 90
    // of the block.
    if (read && upper) {
      std::copy(words, words + kUpperCount, upper_.begin());
      d1650_ = upper_[1650 - kUpperFirst];
      d1651_ = upper_[1651 - kUpperFirst];
      d1652_ = upper_[1652 - kUpperFirst];
      d1653_ = upper_[1653 - kUpperFirst];
    } else if (read) {
      std::copy(words, words + kLowerCount, lower_.begin());
    }
  }
  // Old values are wiped, so that a lost PLC reads as zeros and not as its last state.
  if (!valid_) {
    if (upper) {
      upper_.fill(0);
      d1650_ = d1651_ = d1652_ = d1653_ = 0;
    } else {
      lower_.fill(0);
    }
  }
  return valid_ ? 0 : -1;
}

int PLCProtocol::RefreshBlockD100() { return Refresh(false); }
int PLCProtocol::RefreshBlockD1560() { return Refresh(true); }

// Only the number decides, as the letter is replaced by D. D1612 gives the upper block, index 52.
// The whole width must fit: D209 is found for one register, but not for a float, which would need
// D210.
bool PLCProtocol::Locate(const AnsiString& device, int count, bool* upper, int* index) {
  if (device.size() < 2) return false;
  int number = 0;
  if (!PLCInterface::ParseDevice("D" + device.substr(1), nullptr, &number)) return false;
  *upper = number >= kUpperFirst;
  *index = number - (*upper ? kUpperFirst : kLowerFirst);
  const int size = *upper ? kUpperCount : kLowerCount;
  return *index >= 0 && *index + count <= size;
}

int PLCProtocol::ReadRegister(const AnsiString& device, int* value) {
  if (value) *value = 0;
  bool upper = false;
  int index = 0;
  if (!Locate(device, 1, &upper, &index)) return -1;
  // Must come before the lock: Refresh takes the same mutex, which is not recursive.
  const int result = Refresh(upper);
  std::lock_guard<std::mutex> lock(blocksMutex_);
  if (value) *value = upper ? upper_[index] : lower_[index];
  return result;
}

int PLCProtocol::ReadFloat(const AnsiString& device, double* value) {
  if (value) *value = 0;
  bool upper = false;
  int index = 0;
  if (!Locate(device, 2, &upper, &index)) return -1;
  const int result = Refresh(upper);
  std::lock_guard<std::mutex> lock(blocksMutex_);
  const int* block = upper ? upper_.data() : lower_.data();
  // A float at D1612 is joined from indexes 52 and 53, low word first.
  if (value) *value = PLCInterface::WordsToFloat(block[index], block[index + 1]);
  return result;
}

// Each mirror register holds ten relays in bits 0 to 9: M142 is bit 2 of D1652. A relay outside
// M130 to M159 leaves the value false but still returns the refresh result, so 0 does not prove
// that the relay is mirrored.
int PLCProtocol::ReadMirrorBit(const AnsiString& device, bool* value) {
  if (value) *value = false;
  int number = 0;
  if (device.size() < 2 || !PLCInterface::ParseDevice("M" + device.substr(1), nullptr, &number)) return -1;
  const int result = Refresh(true);
  std::lock_guard<std::mutex> lock(blocksMutex_);
  int word = 0, bit = -1;
  if (number >= 130 && number <= 139) {
    word = d1651_, bit = number - 130;
  } else if (number >= 140 && number <= 149) {
    word = d1652_, bit = number - 140;
  } else if (number >= 150 && number <= 159) {
    word = d1653_, bit = number - 150;
  }
  if (value && bit >= 0) *value = (word >> bit) & 1;
  return result;
}

// Answers from the last stored D1650, so some earlier call must have refreshed the upper block.
// Axis 3 tests bit 2.
bool PLCProtocol::IsAxisReady(int axis) {
  if (active_.load() == nullptr || axis < 1 || axis > 16) return false;
  std::lock_guard<std::mutex> lock(blocksMutex_);
  return valid_ && ((d1650_ >> (axis - 1)) & 1);
}
