#pragma once
// The process's PLC connections: one object of each PLC kind, the active one chosen by driver
// type (0 QnCPU, 1 TZMQ03UDE_ETH, 2 TZMFX3UCOM), and two cached blocks of data registers
// (D100-D209 and D1560-D1659) that every servo axis reads, refreshed at most every 400 ms.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/manipulator/core/axis/axis_codes.h"
#include "drivers/manipulator/core/plc/plc_interface.h"

class QnCPU;
class TZMQ03UDE_ETH;
class TZMFX3UCOM;

class PLCProtocol {
 public:
  using DriverType = ::PlcType;
  using enum ::PlcType;
  static constexpr int kLowerFirst = 100;
  static constexpr int kLowerCount = 110;
  static constexpr int kUpperFirst = 1560;
  static constexpr int kUpperCount = 100;
  static constexpr uint64_t kRefreshMs = 400;

  // Creates the three PLC objects (each reports a control that is not installed).
  PLCProtocol();
  ~PLCProtocol();
  PLCProtocol(const PLCProtocol&) = delete;
  PLCProtocol& operator=(const PLCProtocol&) = delete;

  // The process's protocol, made on the first call; it lives as long as the process.
  static PLCProtocol* GetInstance();

  // Stores the type; 0, 1 and 2 make that PLC the active one, other values keep the active PLC.
  void SelectDriver(int type);
  int GetDriverType() const { return driverType_; }
  PLCInterface* GetActive() const { return active_; }
  bool IsFX3UActive() const;

  QnCPU* GetQnCPU() { return qnCpu_.get(); }
  TZMQ03UDE_ETH* GetQ03UDE() { return q03ude_.get(); }
  TZMFX3UCOM* GetFX3U() { return fx3u_.get(); }

  // Pass-through to the active PLC; -1 without one.
  int Open();
  int Close();
  int SetPort(int port);
  int GetPort();
  int SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane = PLCLine::kInTurn);
  int WriteDeviceBlock(const AnsiString& device, int count, const int* words);
  int WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane = PLCLine::kInTurn);
  // 1 done, 0 refused, -1 without an active PLC.
  int SetHostAddress(const AnsiString& address);
  AnsiString GetHostAddress();

  // Cached reads: 0, or -1 when the blocks are not valid (the values then read 0).
  int RefreshBlockD100();
  int RefreshBlockD1560();
  // A data register of either block ("D1612"); -1 and 0 for a name outside both blocks.
  int ReadRegister(const AnsiString& device, int* value);
  // A float in the register and the next one, low word first.
  int ReadFloat(const AnsiString& device, double* value);
  // A relay of M130-M159 from its mirror register D1651-D1653; other relays read false.
  int ReadMirrorBit(const AnsiString& device, bool* value);
  // The PLC serves axis 1..10 (bit axis-1 of D1650) and the blocks are valid. No refresh.
  bool IsAxisReady(int axis);

 private:
  int Refresh(bool upper);
  // The register's block and index, or false when it lies in neither (count registers wide).
  static bool Locate(const AnsiString& device, int count, bool* upper, int* index);

  std::unique_ptr<QnCPU> qnCpu_;
  std::unique_ptr<TZMQ03UDE_ETH> q03ude_;
  std::unique_ptr<TZMFX3UCOM> fx3u_;
  std::atomic<PLCInterface*> active_{nullptr};
  std::atomic<int> driverType_{-1};

  std::mutex blocksMutex_;  // the blocks, their times and the valid flag; never held across a PLC read
  int d1651_ = 0, d1652_ = 0, d1653_ = 0, d1650_ = 0;
  std::array<int, kLowerCount> lower_{};
  std::array<int, kUpperCount> upper_{};
  uint64_t lowerTime_ = 0;
  uint64_t upperTime_ = 0;
  bool valid_ = false;
};
