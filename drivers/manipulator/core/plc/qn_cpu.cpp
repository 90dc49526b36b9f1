/*
 * Drives the Q00UJ through the shared unit code and answers repeated reads from two small caches.
 * Opened and Closed keep the flag that CanAccess adds to the base's check, so device calls give -1
 * until an open succeeds. Reads parse the device name before taking their turn, then either use a
 * cache, refreshing it when it is too old, or go straight to the control.
 */
#include "drivers/manipulator/core/plc/qn_cpu.h"

#include <algorithm>

#include "drivers/manipulator/core/kernel/object_guard.h"
#include "drivers/manipulator/core/plc/plc_line.h"
#include "platform/clock.h"

namespace {

constexpr int kRegisterCount = 7;
constexpr int kFirstRelay = 32;
constexpr int kFirstCachedRelay = 40;
constexpr int kLastCachedRelay = 47;

}  // namespace

QnCPU::QnCPU()
    : PLCUnit("QnCPU", PLCControl::kQCPUQ,
              "ActiveX control: ActPcCom.dll is not installed on this system.\r\n"
              "Please install it to communicate with PLC Q00UJ unit",
              true) {
  if (!control_) return;
  control_->SetProperty("ActCpuType", 128);
  control_->SetProperty("ActBaudRate", 115200);
  control_->SetProperty("ActControl", 8);
  control_->SetProperty("ActPortNumber", 1);
}

QnCPU::~QnCPU() = default;  // the control is freed without closing

void QnCPU::Opened(int result) {
  if (result == 0) opened_ = true;
}

void QnCPU::Closed(int result) {
  // A failed close leaves the flag set, so device calls are still passed to the control.
  if (result == 0) opened_ = false;
}

bool QnCPU::CanAccess() { return control_ != nullptr && opened_; }

bool QnCPU::IsOpened() {
  Zelmar::ObjectGuard guard(this);
  return opened_;
}

int QnCPU::ReadDeviceBlock(const AnsiString& device, int count, int* words) {
  char letter = 0;
  int number = 0;
  if (!ParseDevice(device, &letter, &number)) number = 0;
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || words == nullptr || count <= 0) return -1;
  // Only data registers come from the D0-D6 cache.
  if (letter != 'D' || number < 0 || number + count - 1 > kRegisterCount - 1)
    return control_->ReadDeviceBlock(device, count, words);
  // Only a range wholly inside the cache gets here: D3 with count 4 ends at 3 + 4 - 1 = 6 and is
  // served below, while count 5 ends at 7 and has gone to the control.
  const uint32_t now = platform::TickCount();
  // The unsigned difference stays right when the tick count wraps past zero.
  if (!registersRead_ || now - registersTime_ > kRegisterCacheMs) {
    int fresh[kRegisterCount] = {};
    lastRefresh_ = control_->ReadDeviceBlock("D0", kRegisterCount, fresh);
    // The time is stamped after a failed read too, so a silent PLC is not asked again on every
    // call; the registers then keep their former values.
    registersTime_ = now;
    registersRead_ = true;
    if (lastRefresh_ == 0) std::copy(fresh, fresh + kRegisterCount, registers_.begin());
  }
  std::copy(registers_.begin() + number, registers_.begin() + number + count, words);
  return lastRefresh_;
}

int QnCPU::SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane) {
  const PLCLine::Turn turn(line_, this, lane);
  if (!CanAccess()) return -1;
  return control_->SetDevice(device, value);
}

int QnCPU::GetDevice2(const AnsiString& device, short* value) {
  char letter = 0;
  int number = 0;
  const bool parsed = ParseDevice(device, &letter, &number);
  const PLCLine::Turn turn(line_, this);
  if (!CanAccess() || value == nullptr) return -1;
  if (!parsed || letter != 'M' || number < kFirstCachedRelay || number > kLastCachedRelay) {
    int32_t word = 0;
    const int result = control_->GetDevice(device, &word);
    // Keeps the low 16 bits, so a word of 65535 comes out as -1; on failure the caller's value is
    // left untouched.
    if (result == 0) *value = static_cast<short>(word & 0xFFFF);
    return result;
  }
  const uint32_t now = platform::TickCount();
  if (!relaysRead_ || now - relaysTime_ > kRelayCacheMs) {
    int word = 0;
    lastRefresh_ = control_->ReadDeviceBlock("M32", 1, &word);
    relaysTime_ = now;
    relaysRead_ = true;
    // Bit k belongs to relay 32 + k, so M45 is bit 13.
    if (lastRefresh_ == 0)
      for (int k = 0; k < 16; ++k) relays_[kFirstRelay + k] = (word >> k) & 1;
  }
  *value = relays_[number] ? 1 : 0;
  return lastRefresh_;
}

int QnCPU::SetPort(unsigned port) {
  Zelmar::ObjectGuard guard(this);
  if (!control_ || port == 0 || port > kLastPort) return -1;
  control_->SetProperty("ActPortNumber", static_cast<int32_t>(port));
  return 0;
}

int QnCPU::GetPort() {
  Zelmar::ObjectGuard guard(this);
  // 0 cannot be mistaken for a port, since SetPort refuses it.
  return control_ ? control_->GetProperty("ActPortNumber") : 0;
}
