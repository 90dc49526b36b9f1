#pragma once
// The frame provider's object: contains the slot "FD" that performs a transaction record
// over the COM port its settings name, on the calling thread, and fills in the outcome.
// A port is held open only while a driver uses it: it is closed as soon as the last record that
// used it goes to another port, and after a few seconds without an exchange (its driver went
// over to TCP, was switched off or removed), so the device is free again, for this program under
// another name as for any other program.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/tzmframedata.h"
#include "framework/tzmobject.h"
#include "framework/tzmslot.h"
#include "serial_port.h"

class TZMVorletProvider : public TZMObject {
 public:
  TZMVorletProvider();
  ~TZMVorletProvider() override;

  // The work behind "FD".
  void Transact(TZMFrameData* record);
  // The copy a host keeps: its own slot "FD", served by this provider so every copy shares
  // one line per port.
  TZMObject* CreateCopy() override;

  // An open port with no exchange for this long is closed (a driver polls far more often).
  static constexpr std::chrono::seconds kIdleClose{5};

 private:
  struct Port {
    std::mutex mutex;  // one exchange at a time per line
    vorlet::SerialPort line;
    DCB applied{};
    std::chrono::steady_clock::time_point lastUse{};  // the end of its last exchange
    // Kept from one exchange to the next so that a transaction allocates nothing.
    vorlet::TransactionLimits limits;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> reply;
  };
  // The port of that name for the record's exchange; the port the record used before is closed
  // first when no other record uses it.
  std::shared_ptr<Port> PortFor(const TZMFrameData* record, const std::string& name);
  // The idle watch: closes the ports that had no exchange for kIdleClose, until the provider goes.
  void WatchIdlePorts();

  TZMSlot1<TZMFrameData*>* fdSlot_ = nullptr;
  std::mutex portsMutex_;  // guards the members below
  std::map<std::string, std::shared_ptr<Port>> ports_;
  // Each record's port: the one its last exchange used (a record is one driver's line).
  std::map<const TZMFrameData*, std::string> portOf_;
  std::condition_variable watchWake_;
  bool ending_ = false;
  std::thread watch_;  // started with the first port
};
