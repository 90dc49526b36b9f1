/*
 * Plays a serial line with controllers on it. A thread of its own polls the master side of a
 * pseudo-terminal, cuts the incoming bytes into frames, passes each to the controllers it
 * addresses and writes their replies back. Controllers, counters and fault settings are shared
 * with the calling threads under mutex_, while reply delays and writes happen outside it. After
 * Start, the methods Vanish, Return and Stop hand the thread a request, wake it through an eventfd
 * and wait on changed_ until it has been dealt with.
 */
#include "sim/qsd/qsd_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qsdsim {
namespace {

constexpr uint8_t kStart = 0xAA;
constexpr size_t kMaxData = 12;
// A partial frame older than this is line noise and is dropped.
constexpr auto kStaleFrame = std::chrono::milliseconds(50);
// Bounds a hold that nobody releases, so the serving thread does not wait for good.
constexpr auto kLongestHold = std::chrono::seconds(30);

uint8_t Sum(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
  return s;
}

// Most significant byte first: 00 00 01 2C gives 300. The bytes are widened to unsigned so that
// the shift by 24 cannot overflow a signed int.
int32_t WordAt(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                              uint32_t(p[3]));
}

void PutWord(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  out.push_back(uint8_t(u >> 24));
  out.push_back(uint8_t(u >> 16));
  out.push_back(uint8_t(u >> 8));
  out.push_back(uint8_t(u));
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
      // The master is non-blocking, so a full buffer gives EAGAIN; this waits up to 10 ms for room
      // before the next try.
      pollfd pfd{fd, POLLOUT, 0};
      ::poll(&pfd, 1, 10);
    } else {
      return;  // nobody listens; the host will time out
    }
  }
}

}  // namespace

QsdSimulator::QsdSimulator(Options options) : options_(std::move(options)) {}

QsdSimulator::~QsdSimulator() { Stop(); }

void QsdSimulator::AddController(int32_t address, int32_t group) {
  std::lock_guard lock(mutex_);
  controllers_.push_back(std::make_unique<QsdController>(address, group));
}

std::string QsdSimulator::LinkPath() const {
  if (options_.linkDir.empty()) return {};
  std::string dir = options_.linkDir;
  if (dir.back() != '/') dir += '/';
  return dir + "COM" + std::to_string(options_.comNumber);
}

void QsdSimulator::OpenLine() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw std::runtime_error(std::string("posix_openpt failed: ") + std::strerror(errno));
  char name[128] = {};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    const int error = errno;
    ::close(master);
    throw std::runtime_error(std::string("cannot prepare pseudo-terminal: ") + std::strerror(error));
  }
  // Kept open on this side so that the master does not see a hang-up each time the host closes its
  // end.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const int error = errno;
    ::close(master);
    throw std::runtime_error(std::string("cannot open ") + name + ": " + std::strerror(error));
  }
  // Raw from the start, so nothing is echoed before the host configures the line.
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave, TCSANOW, &tio);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // symlink fails on an existing name, so a link left from before is removed first.
  const std::string link = LinkPath();
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) != 0) {
      const int error = errno;
      ::close(slave);
      ::close(master);
      throw std::runtime_error("cannot link " + link + ": " + std::strerror(error));
    }
  }
  std::lock_guard lock(mutex_);
  master_ = master;
  slave_ = slave;
  slavePath_ = name;
  pending_.clear();
}

// The -1 marks keep a second call from closing the descriptors again, which matters because Stop
// calls this after the thread has already done so. The link itself is left in place.
void QsdSimulator::CloseLine() {
  std::lock_guard lock(mutex_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
  pending_.clear();
}

void QsdSimulator::Start() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::runtime_error(std::string("eventfd failed: ") + std::strerror(errno));
  try {
    OpenLine();
  } catch (...) {
    ::close(wake_);
    wake_ = -1;
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    request_ = Request::None;
  }
  thread_ = std::thread([this] { Run(); });
}

void QsdSimulator::Stop() {
  if (thread_.joinable()) {
    RequestAndWait(Request::Stop);
    thread_.join();
  }
  CloseLine();
  const std::string link = LinkPath();
  if (!link.empty()) ::unlink(link.c_str());
  // Closed only after the join, since the thread polls this descriptor until it ends.
  if (wake_ >= 0) {
    ::close(wake_);
    wake_ = -1;
  }
  std::lock_guard lock(mutex_);
  running_ = false;
}

void QsdSimulator::RequestAndWait(Request request) {
  std::unique_lock lock(mutex_);
  if (!running_) return;
  request_ = request;
  const uint64_t one = 1;
  // Ends the thread's poll at once instead of after its 100 ms timeout. The thread takes requests
  // between frames, so a caller also waits for a batch being served, with its delay or hold.
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  changed_.wait(lock, [this] { return request_ == Request::None; });
}

void QsdSimulator::Vanish() { RequestAndWait(Request::Vanish); }

void QsdSimulator::Return() { RequestAndWait(Request::Return); }

void QsdSimulator::Run() {
  pthread_setname_np(pthread_self(), "qsd-sim");
  for (;;) {
    Request request;
    int master;
    {
      std::lock_guard lock(mutex_);
      request = request_;
      // The copy lets poll run without the lock. It stays valid because, while this thread runs,
      // the line is closed and reopened on this thread alone.
      master = master_;
    }
    if (request != Request::None) {
      if (request == Request::Vanish || request == Request::Stop) {
        CloseLine();
      } else if (request == Request::Return) {
        try {
          if (master < 0) OpenLine();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "qsd_sim: %s\n", e.what());
        }
      }
      std::lock_guard lock(mutex_);
      const bool stop = request == Request::Stop;
      // Cleared only after the line has been dealt with, as this is what the caller waits for. A
      // failed Return clears it too, with the reason on stderr.
      request_ = Request::None;
      if (stop) running_ = false;
      changed_.notify_all();
      if (stop) return;
      continue;
    }
    pollfd fds[2] = {{wake_, POLLIN, 0}, {master, POLLIN, 0}};
    const int rc = ::poll(fds, master >= 0 ? 2 : 1, 100);
    if (rc < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      // Resets the eventfd; left readable, it would make each later poll return at once.
      [[maybe_unused]] ssize_t n = ::read(wake_, &v, sizeof v);
    }
    if (master >= 0 && (fds[1].revents & POLLIN)) Serve(master);
  }
}

void QsdSimulator::Serve(int masterFd) {
  uint8_t buf[512];
  const ssize_t n = ::read(masterFd, buf, sizeof buf);
  if (n <= 0) return;
  std::vector<uint8_t> out;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    delay = replyDelay_;
    slowReply_ = std::chrono::milliseconds(0);
    const auto now = std::chrono::steady_clock::now();
    if (!pending_.empty() && now - pendingSince_ > kStaleFrame) pending_.clear();
    if (pending_.empty()) pendingSince_ = now;
    pending_.insert(pending_.end(), buf, buf + n);
    for (;;) {
      size_t skip = 0;
      while (skip < pending_.size() && pending_[skip] != kStart) ++skip;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(skip));
      if (pending_.size() < 2) break;
      const size_t dataLen = pending_[1];
      if (dataLen % 4 != 0 || dataLen > kMaxData) {
        // Drops just the start byte and not the whole frame: it may have been a data byte, with a
        // true frame beginning right behind it.
        pending_.erase(pending_.begin());
        ++badFrames_;
        continue;
      }
      // Around the data stand eight bytes: start, length, four header bytes, command and checksum.
      // One data word makes 12 bytes, with the checksum at index 11 covering the ten bytes 1 to
      // 10.
      const size_t frameLen = dataLen + 8;
      if (pending_.size() < frameLen) break;
      if (Sum(&pending_[1], frameLen - 2) != pending_[frameLen - 1]) {
        ++badFrames_;
        pending_.erase(pending_.begin());
        continue;
      }
      Dispatch(pending_.data(), frameLen, out);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(frameLen));
      pendingSince_ = now;
    }
    delay += slowReply_;
  }
  if (!out.empty()) {
    // The mutex is free during the delay, the hold and the write, so other threads can still read
    // state and set faults. The replies to one batch share one delay and one write.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    {
      std::unique_lock lock(mutex_);
      // With holdFrom_ at 5, replies go out while fewer than five frames have come in; from the
      // fifth on they wait.
      changed_.wait_for(lock, kLongestHold, [this] { return holdFrom_ == 0 || frames_ < holdFrom_; });
    }
    WriteAll(masterFd, out.data(), out.size());
  }
}

void QsdSimulator::Dispatch(const uint8_t* frame, size_t length, std::vector<uint8_t>& out) {
  const int32_t dest = frame[2];
  const int32_t group = frame[4];
  const uint8_t command = frame[6];
  int32_t words[3] = {0, 0, 0};
  const int wordCount = static_cast<int>((length - 8) / 4);
  for (int i = 0; i < wordCount; ++i) words[i] = WordAt(frame + 7 + 4 * i);
  // Counted before the address check, so a frame for nobody counts too. Serve holds the mutex for
  // the whole batch, so a thread woken by this finds the frame already handled.
  ++frames_;
  changed_.notify_all();
  const auto now = std::chrono::steady_clock::now();
  if (recording_) recorded_.push_back({now, dest, command});
  for (auto& c : controllers_) {
    QsdControllerState& s = c->State();
    const bool addressed = dest == s.address || dest == 255;
    const bool inGroup = group == 255 || group == s.group;
    if (!addressed || !inGroup) continue;
    // A controller in silentAddresses_ does not hear the command at all, whereas silent_ below
    // lets it be carried out and drops just the reply.
    if (silentAddresses_.count(s.address) != 0 || s.unheard.count(command) != 0) {
      if (dest != 255) c->Miss(command);
      continue;
    }
    const QsdController::Reply r = c->Handle(command, words, wordCount, now);
    // Looked up after Handle, so this command is still obeyed and can be answered; the silence
    // begins with the next one.
    if (auto last = silenceAfter_.find(s.address); last != silenceAfter_.end() && last->second == command) {
      silenceAfter_.erase(last);
      silentAddresses_.insert(s.address);
    }
    if (const auto slow = s.slowReplyMs.find(command); slow != s.slowReplyMs.end() && dest != 255)
      slowReply_ = std::max(slowReply_, std::chrono::milliseconds(slow->second));
    // A broadcast is obeyed by everyone and answered by no one.
    if (dest == 255 || silent_) continue;
    const size_t start = out.size();
    out.push_back(kStart);
    out.push_back(static_cast<uint8_t>(4 * r.wordCount));
    // Byte 5 of the request goes where a request carries its destination.
    out.push_back(frame[5]);
    // Read after Handle, so the reply to 'X' already carries the new address.
    out.push_back(static_cast<uint8_t>(s.address));
    out.push_back(static_cast<uint8_t>(s.group));
    out.push_back(static_cast<uint8_t>(s.address));
    out.push_back(r.code);
    for (int i = 0; i < r.wordCount; ++i) PutWord(out, r.words[i]);
    uint8_t sum = Sum(&out[start + 1], out.size() - start - 1);
    if (corrupt_ > 0) {
      --corrupt_;
      // XOR with a non-zero value makes the sum differ from the right one for certain.
      sum = static_cast<uint8_t>(sum ^ 0x5A);
    }
    out.push_back(sum);
    if (truncate_ > 0) {
      --truncate_;
      // Takes off the checksum and half of the last word, while the length byte still announces
      // the full data.
      out.erase(out.end() - 3, out.end());
    }
    ++replies_;
  }
}

std::string QsdSimulator::SlavePath() const {
  std::lock_guard lock(mutex_);
  return slavePath_;
}

int QsdSimulator::MasterFd() const {
  std::lock_guard lock(mutex_);
  return master_;
}

void QsdSimulator::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void QsdSimulator::SetSilent(int32_t address, bool silent) {
  std::lock_guard lock(mutex_);
  if (silent)
    silentAddresses_.insert(address);
  else
    silentAddresses_.erase(address);
}

void QsdSimulator::SilenceAfter(int32_t address, uint8_t command) {
  std::lock_guard lock(mutex_);
  silenceAfter_[address] = command;
}

void QsdSimulator::SetReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  replyDelay_ = delay;
}

void QsdSimulator::HoldRepliesFrom(uint64_t count) {
  std::lock_guard lock(mutex_);
  holdFrom_ = count;
  changed_.notify_all();  // a held reply to a frame before the new point goes
}

void QsdSimulator::ReleaseReplies() {
  std::lock_guard lock(mutex_);
  holdFrom_ = 0;
  changed_.notify_all();
}

void QsdSimulator::RecordFrames(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
  if (!on) recorded_.clear();
}

std::vector<QsdSimulator::Received> QsdSimulator::RecordedFrames() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

void QsdSimulator::CorruptReplies(int count) {
  std::lock_guard lock(mutex_);
  // Replaces a count still running down. Each reply uses up one, whichever controller sends it.
  corrupt_ = count;
}

void QsdSimulator::TruncateReplies(int count) {
  std::lock_guard lock(mutex_);
  truncate_ = count;
}

// Brings the motion up to now first, so fn sees the current position. fn runs under mutex_, so no
// frame is handled meanwhile. If no controller has the address, fn is not called.
bool QsdSimulator::With(int32_t address, const std::function<void(QsdController&)>& fn) {
  std::lock_guard lock(mutex_);
  for (auto& c : controllers_) {
    if (c->State().address == address) {
      c->Advance(std::chrono::steady_clock::now());
      fn(*c);
      return true;
    }
  }
  return false;
}

QsdControllerState QsdSimulator::State(int32_t address) {
  QsdControllerState copy;
  With(address, [&](QsdController& c) { copy = c.State(); });
  return copy;
}

uint64_t QsdSimulator::FramesReceived() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

uint64_t QsdSimulator::RepliesSent() const {
  std::lock_guard lock(mutex_);
  return replies_;
}

uint64_t QsdSimulator::BadFrames() const {
  std::lock_guard lock(mutex_);
  return badFrames_;
}

bool QsdSimulator::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // True at once if the count is already reached, false on timeout. It tells of frames handled,
  // not of replies written, which may still be delayed.
  return changed_.wait_for(lock, timeout, [&] { return frames_ >= count; });
}

}  // namespace qsdsim
