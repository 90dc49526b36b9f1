#pragma once
#include <array>
#include <cstdint>

#include "drivers/manipulator/core/plc/plc_unit.h"

// The Q00UJ PLC over a serial line. Device access needs the link open; single devices go
// through the control's 32-bit SetDevice and GetDevice. It caches D0-D6 (1000 ms) and the
// relays M40-M47 (read as M32-M47, 800 ms).
class QnCPU : public PLCUnit {
 public:
  QnCPU();
  ~QnCPU() override;

  int ReadDeviceBlock(const AnsiString& device, int count, int* words) override;
  int SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane = PLCLine::kInTurn) override;
  int GetDevice2(const AnsiString& device, short* value) override;
  // Ports 1 to 253.
  int SetPort(unsigned port) override;
  int GetPort() override;

  bool IsOpened();

 protected:
  void Opened(int result) override;
  void Closed(int result) override;
  bool CanAccess() override;

 private:
  static constexpr uint32_t kRegisterCacheMs = 1000;
  static constexpr uint32_t kRelayCacheMs = 800;

  bool opened_ = false;
  std::array<int, 7> registers_{};  // D0-D6
  uint32_t registersTime_ = 0;
  bool registersRead_ = false;
  std::array<bool, 48> relays_{};  // M32-M47 at their own numbers
  uint32_t relaysTime_ = 0;
  bool relaysRead_ = false;
  int lastRefresh_ = 0;  // the control's answer to the last cache refresh
};
