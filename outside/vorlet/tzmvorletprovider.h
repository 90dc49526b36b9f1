#pragma once
// The frame provider's object: contains the slot "FD" that performs a transaction record
// over the COM port its settings name, on the calling thread, and fills in the outcome.
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

 private:
  struct Port {
    std::mutex mutex;  // one exchange at a time per line
    vorlet::SerialPort line;
    DCB applied{};
    // Kept from one exchange to the next so that a transaction allocates nothing.
    vorlet::TransactionLimits limits;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> reply;
  };
  std::shared_ptr<Port> PortFor(const std::string& name);

  TZMSlot1<TZMFrameData*>* fdSlot_ = nullptr;
  std::mutex portsMutex_;
  std::map<std::string, std::shared_ptr<Port>> ports_;
};
