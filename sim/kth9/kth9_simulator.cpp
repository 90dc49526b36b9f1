/*
 * Joins the controller model to the framed-protocol peer and runs the model's clock. The peer
 * passes each request's command and data to the controller through a responder, and a ticker
 * thread advances the same controller, whose own mutex keeps the two apart. Start opens the
 * pseudo-terminal before linking it and adding TCP; Stop ends the ticker, then the peer, then
 * removes the link. Line faults are set as peer actions and leave the model untouched.
 */
#include "sim/kth9/kth9_simulator.h"

#include <chrono>
#include <filesystem>

namespace kth9sim {

Kth9Simulator::Kth9Simulator(Options options) : options_(std::move(options)) {
  peer_.SetResponder([this](uint8_t command, const sim::Bytes& data) { return controller_.Handle(command, data); });
}

Kth9Simulator::~Kth9Simulator() { Stop(); }

bool Kth9Simulator::Start(std::string* error) {
  if (!peer_.StartPty(error)) return false;
  if (!options_.linkDir.empty() && !peer_.LinkAs(options_.linkDir, options_.linkName)) {
    if (error) *error = "cannot link " + LinkPath();
    return false;
  }
  if (options_.tcpPort >= 0) {
    // Passed in as the wanted port and overwritten with the one in use, which TcpPort then
    // reports.
    tcpPort_ = static_cast<uint16_t>(options_.tcpPort);
    if (!peer_.StartTcp(&tcpPort_, error)) return false;
  }
  // Assigning to a std::thread that is still joinable ends the program, so a second Start must not
  // replace a running ticker.
  if (options_.timeScale > 0 && !ticker_.joinable()) ticker_ = std::thread([this] { Tick(); });
  return true;
}

void Kth9Simulator::Stop() {
  {
    // Setting the flag under the lock keeps the ticker from missing the notification between
    // testing it and going to sleep. The lock is released before the join because the ticker needs
    // it to wake.
    std::lock_guard lock(tickMutex_);
    stopping_ = true;
  }
  tickStop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  peer_.Stop();
  if (!options_.linkDir.empty()) {
    std::error_code ec;
    // The error_code form does not throw when removal fails, which matters because the destructor
    // also comes through here, possibly after an earlier Stop.
    std::filesystem::remove(LinkPath(), ec);
  }
}

std::string Kth9Simulator::LinkPath() const {
  if (options_.linkDir.empty()) return {};
  return (std::filesystem::path(options_.linkDir) / options_.linkName).string();
}

void Kth9Simulator::Tick() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  std::unique_lock lock(tickMutex_);
  while (!tickStop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
    auto now = Clock::now();
    // Uses the measured time and not the nominal 100 ms, so late wake-ups do not slow the model;
    // at a scale of 60, 0.1 s adds 6 simulated seconds.
    controller_.Advance(std::chrono::duration<double>(now - last).count() * options_.timeScale);
    last = now;
  }
}

void Kth9Simulator::SetSilent(bool silent) {
  sim::PeerAction action;
  action.kind = silent ? sim::PeerAction::Kind::Silent : sim::PeerAction::Kind::Answer;
  peer_.SetDefaultAction(action);
}

void Kth9Simulator::CorruptReplies(int count) {
  sim::PeerAction action;
  action.kind = sim::PeerAction::Kind::BadChecksum;
  for (int i = 0; i < count; ++i) peer_.QueueAction(action);
}

void Kth9Simulator::TruncateReplies(int count, size_t cut) {
  sim::PeerAction action;
  action.kind = sim::PeerAction::Kind::ShortReply;
  action.cutBytes = cut;
  for (int i = 0; i < count; ++i) peer_.QueueAction(action);
}

void Kth9Simulator::Vanish() { peer_.ClosePty(); }

bool Kth9Simulator::Return(std::string* error) { return peer_.ReopenPty(error); }

void Kth9Simulator::DropTcpClient() { peer_.DropTcpClient(); }

}  // namespace kth9sim
