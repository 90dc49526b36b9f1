/*
 * Runs a driver's transaction records over serial ports shared by name. A record entering slot
 * "FD", the provider's own or a copy's, reaches Transact on the calling thread; PortFor picks the
 * port for it, and the exchange then runs under that port's own mutex. A background thread closes
 * ports left idle. portsMutex_ guards only the maps and the ending flag and is released before a
 * port's mutex is taken, so a slow exchange on one port does not hold up the others.
 */
#include "tzmvorletprovider.h"

#include <cstring>
#include <string>
#include <utility>

#include "device/protocol_errors.h"
#include "device/tzmcommsettings.h"

namespace {
// Used when the record's settings are not TZMCommSettings: 9600 baud, 8 data bits, every other
// field zero.
DCB DefaultLine() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  return dcb;
}

// The port's name and why it gives no line, for the user (the reason names the device path).
std::string LineReason(const std::string& name, const std::string& reason) {
  if (reason.empty()) return name + ": no line";
  // "no port named 'COM0'" names it already; a device path may hold the name only by chance.
  return reason.rfind("no port named", 0) == 0 ? reason : name + ": " + reason;
}
}  // namespace

TZMVorletProvider::TZMVorletProvider() {
  SetName("Vorlet");
  fdSlot_ = new TZMSlot1<TZMFrameData*>();
  fdSlot_->SetName("FD");
  fdSlot_->SetCallback(&TZMVorletProvider::Transact, this);
  fdSlot_->AddOwnerObject(this);
}

// The flag is set under portsMutex_ so the watch thread cannot miss it between its check and its
// wait. The join must come before the members go, because the thread uses them; it is skipped when
// no port was ever asked for.
TZMVorletProvider::~TZMVorletProvider() {
  {
    std::lock_guard lock(portsMutex_);
    ending_ = true;
  }
  watchWake_.notify_all();
  if (watch_.joinable()) watch_.join();
}

// The copy's slot calls back into this provider, not into the copy, so the provider must still
// exist whenever that slot is used.
TZMObject* TZMVorletProvider::CreateCopy() {
  auto* copy = new TZMObject();
  copy->SetName(GetName());
  auto* slot = new TZMSlot1<TZMFrameData*>();
  slot->SetName("FD");
  slot->SetCallback(&TZMVorletProvider::Transact, this);
  slot->AddOwnerObject(copy);
  copy->SetBaseObject(this);
  RegisterCopy(copy);
  return copy;
}

std::shared_ptr<TZMVorletProvider::Port> TZMVorletProvider::PortFor(const TZMFrameData* record,
                                                                    const std::string& name) {
  std::shared_ptr<Port> left;  // the port this record no longer uses, and no other record does
  std::shared_ptr<Port> port;
  {
    std::lock_guard lock(portsMutex_);
    std::string& current = portOf_[record];
    if (current != name) {
      // The record's entry is changed before the scan, so the record does not count as a user of
      // its old port. Going from COM3 to COM4, COM3 is dropped unless another record still names
      // it. A new record has an empty previous name and leaves nothing.
      const std::string previous = std::exchange(current, name);
      bool shared = false;
      for (const auto& [other, used] : portOf_) shared = shared || used == previous;
      if (!previous.empty() && !shared) {
        if (auto it = ports_.find(previous); it != ports_.end()) {
          left = it->second;
          ports_.erase(it);
        }
      }
    }
    auto& entry = ports_[name];
    if (!entry) entry = std::make_shared<Port>();
    port = entry;
    if (!watch_.joinable()) watch_ = std::thread([this] { WatchIdlePorts(); });
  }
  // Closed before the new port opens: it may be the same device under another name.
  if (left) {
    // Waits for an exchange still running on the old port, with portsMutex_ already released.
    std::lock_guard hold(left->mutex);
    left->line.Close();
  }
  return port;
}

void TZMVorletProvider::WatchIdlePorts() {
  std::unique_lock lock(portsMutex_);
  while (!ending_) {
    watchWake_.wait_for(lock, std::chrono::seconds(1));
    if (ending_) break;
    // Shared pointers are copied so the ports outlive a removal from the map while the lock is
    // released.
    std::vector<std::shared_ptr<Port>> ports;
    for (const auto& [name, port] : ports_) ports.push_back(port);
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    for (const auto& port : ports) {
      std::unique_lock exchange(port->mutex, std::try_to_lock);  // one under way: in use
      // With a last use at 10.0 s, a check at 14.9 s leaves the port open and one at 15.9 s closes
      // it. The port stays in the map, and the next Transact opens it again.
      if (exchange && port->line.IsOpen() && now - port->lastUse >= kIdleClose) port->line.Close();
    }
    lock.lock();
  }
}

void TZMVorletProvider::Transact(TZMFrameData* record) {
  if (!record) return;
  TZMDataString* received = record->GetReceiveBuffer();
  // Emptied first, so a transaction that fails early leaves no earlier reply behind.
  received->Clear();
  TZMPortSettings* settings = record->GetPortSettings();
  if (!settings) {
    record->SetLastError(proto_error::kNoConnection);
    return;
  }
  std::string name = settings->GetName();
  auto* comm = dynamic_cast<TZMCommSettings*>(settings);
  DCB dcb = comm ? comm->GetDCB() : DefaultLine();

  std::shared_ptr<Port> port = PortFor(record, name);
  std::lock_guard lock(port->mutex);
  // Declared after the lock and so destroyed before it: every return below stamps lastUse while
  // the port's mutex is still held, as the idle watch expects.
  struct UseStamp {
    Port& port;
    ~UseStamp() { port.lastUse = std::chrono::steady_clock::now(); }
  } stamp{*port};
  // A port that vanished was closed by its last exchange; each transaction tries it again.
  if (!port->line.IsOpen()) {
    if (port->line.Open(name, dcb) != 0) {
      record->SetLastReason(LineReason(name, port->line.LastReason()));
      record->SetLastError(proto_error::kNoConnection);
      return;
    }
    port->applied = dcb;
  } else if (std::memcmp(&port->applied, &dcb, sizeof dcb) != 0) {
    if (port->line.Configure(dcb) != 0) {
      record->SetLastReason(LineReason(name, port->line.LastReason()));
      // Closed so that the next transaction goes through Open with the full settings instead of
      // using a half-configured line.
      port->line.Close();
      record->SetLastError(proto_error::kNoConnection);
      return;
    }
    port->applied = dcb;
  }
  record->SetLastReason("");

  vorlet::TransactionLimits& limits = port->limits;
  limits.writeTimeoutMs = record->GetWriteTimeout();
  limits.readTimeoutMs = record->GetReadTimeout();
  limits.portPauseMs = record->GetPortPause();
  limits.replyLength = record->GetReplyLength();
  limits.requestReply = record->GetRequestReply();
  TZMDataString* pattern = record->GetEndPattern();
  pattern->Lock(0);
  limits.endPattern.assign(pattern->GetData(), pattern->GetData() + pattern->GetLength());
  pattern->Unlock();

  TZMDataString* send = record->GetSendBuffer();
  send->Lock(0);
  port->frame.assign(send->GetData(), send->GetData() + send->GetLength());
  send->Unlock();

  std::vector<uint8_t>& reply = port->reply;
  uint32_t result = port->line.Transact(port->frame.data(), port->frame.size(), &reply, limits);
  received->Lock(0);
  received->Clear();
  // Whatever arrived is handed over for any result, so a reply that stayed too short can still be
  // seen.
  for (uint8_t b : reply) received->IntAddByte(b);
  received->Unlock();
  if (result == proto_error::kNoConnection) record->SetLastReason(LineReason(name, port->line.LastReason()));
  record->SetLastError(result);
}
