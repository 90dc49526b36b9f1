/*
 * Plays the answering end of a framed protocol over a pseudo-terminal and a loopback TCP port. A
 * worker thread in Run polls both, collects bytes per link and calls Serve, which cuts out frames
 * with a correct checksum and gives each to Reply. There a queued or default action decides
 * whether the answer is normal, altered, delayed, split or withheld. Descriptors, actions and
 * recorded requests are shared with the callers' threads under mutex_. Callers write to wakeFd_
 * after changing a descriptor, so that the poll starts over with it, and wait on changed_ for
 * results.
 */
#include "frame_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace sim {

namespace {
constexpr uint8_t kStart = 0xAA;
constexpr size_t kHeader = 7;  // start, N, four addresses, command

// Adds the bytes from index 1 up to, but not including, end, modulo 256; the start byte stays out.
// For AA 01 01 02 03 04 10 05 the result is 20 hex, the byte that then closes the frame. The
// caller must keep end within the frame.
uint8_t SumFrom1(const Bytes& frame, size_t end) {
  uint32_t sum = 0;
  for (size_t i = 1; i < end; ++i) sum += frame[i];
  return static_cast<uint8_t>(sum);
}

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
}  // namespace

// The length byte counts the data alone, so a frame is eight bytes longer than its data: seven in
// front and the checksum behind. As the length has one byte, data may hold at most 255.
Bytes BuildControllerFrame(const uint8_t address[4], uint8_t command, const Bytes& data) {
  Bytes frame;
  frame.reserve(data.size() + 8);
  frame.push_back(kStart);
  frame.push_back(static_cast<uint8_t>(data.size()));
  for (int i = 0; i < 4; ++i) frame.push_back(address[i]);
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(SumFrom1(frame, frame.size()));
  return frame;
}

FramePeer::FramePeer() {
  // The wake descriptor must exist before the thread starts, because Run polls it from its first
  // round.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

FramePeer::~FramePeer() { Stop(); }

void FramePeer::Stop() {
  // The exchange lets only the first call do the work, so the destructor may follow an explicit
  // Stop.
  if (!stop_.exchange(true)) {
    Wake();
    // The join comes before the lock: Run takes mutex_ itself and could not finish while it was
    // held here. Only then are the descriptors closed, when the thread can no longer use them.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    CloseLinkLocked(pty_, false);
    CloseLinkLocked(tcp_, true);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
  }
}

void FramePeer::Wake() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
  }
}

bool FramePeer::OpenPtyLocked(std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (error) *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    if (error) *error = "cannot name the pseudo-terminal";
    close(master);
    return false;
  }
  // Keeping one slave end open stops the master from reporting a hang-up while no client has the
  // port open. WaitForInputAtSlave and HoldOutput also look at the terminal through it.
  int hold = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (hold >= 0) {
    termios tio{};
    if (tcgetattr(hold, &tio) == 0) {
      // Raw mode keeps the terminal from echoing, translating or line-buffering binary frames.
      cfmakeraw(&tio);
      tcsetattr(hold, TCSANOW, &tio);
    }
  }
  // Run reads the master while holding mutex_, so that read must not block.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  pty_.fd = master;
  pty_.input.clear();
  ptySlaveHold_ = hold;
  slavePath_ = name;
  return true;
}

bool FramePeer::StartPty(std::string* error) {
  std::lock_guard lock(mutex_);
  CloseLinkLocked(pty_, false);
  bool ok = OpenPtyLocked(error);
  Wake();
  return ok;
}

std::string FramePeer::SlavePath() const {
  std::lock_guard lock(mutex_);
  return slavePath_;
}

void FramePeer::RelinkLocked() {
  if (linkDir_.empty() || slavePath_.empty()) return;
  std::error_code ec;
  std::filesystem::path link = std::filesystem::path(linkDir_) / linkName_;
  // The old link goes first, since create_symlink fails on an existing name. Errors are dropped
  // here; LinkAs tests afterwards whether a link is there.
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(slavePath_, link, ec);
}

bool FramePeer::LinkAs(const std::string& dir, const std::string& name) {
  std::lock_guard lock(mutex_);
  linkDir_ = dir;
  linkName_ = name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  RelinkLocked();
  return std::filesystem::is_symlink(std::filesystem::path(dir) / name, ec);
}

void FramePeer::ClosePty() {
  std::lock_guard lock(mutex_);
  CloseLinkLocked(pty_, false);
  if (!linkDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(linkDir_) / linkName_, ec);
  }
  Wake();
}

bool FramePeer::ReopenPty(std::string* error) {
  std::lock_guard lock(mutex_);
  CloseLinkLocked(pty_, false);
  bool ok = OpenPtyLocked(error);
  // The new terminal may have another slave name, so the link is remade and clients can keep
  // opening the same path.
  if (ok) RelinkLocked();
  Wake();
  return ok;
}

bool FramePeer::StartTcp(uint16_t* port, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A null port or a value of 0 lets the system choose a free port; getsockname below reads the
  // chosen number for the caller.
  addr.sin_port = htons(port ? *port : 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    if (error) *error = std::string("bind/listen on 127.0.0.1: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (port) *port = ntohs(addr.sin_port);
  // The lock is taken only when the new socket listens, so a failure above leaves an earlier
  // listener as it was.
  std::lock_guard lock(mutex_);
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = fd;
  Wake();
  return true;
}

void FramePeer::DropTcpClient() {
  std::lock_guard lock(mutex_);
  CloseLinkLocked(tcp_, true);
  Wake();
}

bool FramePeer::WaitForTcpClient(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return tcp_.fd >= 0; });
}

int FramePeer::TcpAccepts() const {
  std::lock_guard lock(mutex_);
  return tcpAccepts_;
}

void FramePeer::SetDefaultAction(const PeerAction& action) {
  std::lock_guard lock(mutex_);
  defaultAction_ = action;
}

void FramePeer::QueueAction(const PeerAction& action) {
  std::lock_guard lock(mutex_);
  queued_.push_back(action);
}

void FramePeer::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FramePeer::SendUnsolicited(const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  if (pty_.fd >= 0) WriteAll(pty_.fd, bytes.data(), bytes.size());
  if (tcp_.fd >= 0) WriteAll(tcp_.fd, bytes.data(), bytes.size());
}

// Waits until the client has at least count bytes still unread in its terminal. FIONREAD on the
// held end sees the same queue without taking anything from it, and the lock is released between
// looks so that the worker can go on sending.
bool FramePeer::WaitForInputAtSlave(size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int waiting = 0;
    {
      std::lock_guard lock(mutex_);
      if (ptySlaveHold_ < 0 || ioctl(ptySlaveHold_, FIONREAD, &waiting) != 0) return false;
    }
    if (waiting >= 0 && size_t(waiting) >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool FramePeer::HoldOutput(bool hold, std::chrono::milliseconds timeout) {
  constexpr uint8_t kXon = 0x11, kXoff = 0x13;
  // The terminal obeys these bytes only with IXON set, which the raw mode of OpenPtyLocked clears.
  // The client must have turned software flow control on, or a hold runs into the timeout.
  SendUnsolicited({hold ? kXoff : kXon});
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int slave;
    {
      std::lock_guard lock(mutex_);
      slave = ptySlaveHold_;
    }
    if (slave < 0) return false;
    // The terminal is one for every open of the slave: the held end shows its flow state.
    pollfd p{slave, POLLOUT, 0};
    // A stopped terminal does not report POLLOUT. Comparing that with hold covers both directions:
    // a hold waits for the flag to go, a release for it to come back.
    if (poll(&p, 1, 1) >= 0 && ((p.revents & POLLOUT) == 0) == hold) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

std::vector<Bytes> FramePeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FramePeer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

size_t FramePeer::BadRequestCount() const {
  std::lock_guard lock(mutex_);
  return badRequests_;
}

bool FramePeer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FramePeer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  badRequests_ = 0;
}

// The caller holds mutex_. Clearing the input keeps half a frame from the old connection from
// being joined to the first bytes of the next.
void FramePeer::CloseLinkLocked(Link& link, bool isTcp) {
  if (link.fd >= 0) close(link.fd);
  link.fd = -1;
  link.input.clear();
  if (!isTcp) {
    if (ptySlaveHold_ >= 0) close(ptySlaveHold_);
    ptySlaveHold_ = -1;
  }
  changed_.notify_all();
}

bool FramePeer::WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  int idle = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE. A pseudo-terminal
    // is no socket, so it fails with ENOTSOCK and takes the plain write.
    ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      idle = 0;
      continue;
    }
    // Gives up after 199 waits in a row of at most 10 ms each, about two seconds; any progress
    // starts the count again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && ++idle < 200) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    return false;
  }
  return true;
}

void FramePeer::Run() {
  while (!stop_.load()) {
    pollfd fds[4];
    int count = 0;
    int ptyFd, listenFd, tcpFd;
    {
      // The descriptors are copied so that poll runs without the lock. Another thread may close or
      // replace a link meanwhile, so each link's descriptor is compared again before it is read.
      std::lock_guard lock(mutex_);
      ptyFd = pty_.fd;
      listenFd = listenFd_;
      tcpFd = tcp_.fd;
    }
    fds[count++] = {wakeFd_, POLLIN, 0};
    int ptyIndex = -1, listenIndex = -1, tcpIndex = -1;
    if (ptyFd >= 0) { ptyIndex = count; fds[count++] = {ptyFd, POLLIN, 0}; }
    if (listenFd >= 0) { listenIndex = count; fds[count++] = {listenFd, POLLIN, 0}; }
    if (tcpFd >= 0) { tcpIndex = count; fds[count++] = {tcpFd, POLLIN, 0}; }
    if (poll(fds, count, 200) <= 0) continue;
    if (fds[0].revents) {
      // Reading resets the event counter; otherwise the next poll would return at once.
      uint64_t value;
      [[maybe_unused]] auto n = read(wakeFd_, &value, sizeof value);
    }
    if (ptyIndex >= 0 && fds[ptyIndex].revents) {
      std::unique_lock lock(mutex_);
      if (pty_.fd == ptyFd) {
        uint8_t buf[1024];
        ssize_t n = read(ptyFd, buf, sizeof buf);
        if (n > 0) {
          pty_.input.insert(pty_.input.end(), buf, buf + n);
          // Serve locks mutex_ itself, so it has to be released first.
          lock.unlock();
          Serve(pty_, false);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          lock.unlock();
          SleepMs(5);  // no slave holder: avoid spinning on a hung-up master
        }
      }
    }
    if (listenIndex >= 0 && fds[listenIndex].revents) {
      int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // One client is served at a time: a new connection closes the previous one and drops its
        // partial input.
        CloseLinkLocked(tcp_, true);
        tcp_.fd = client;
        ++tcpAccepts_;
        changed_.notify_all();
      }
    }
    if (tcpIndex >= 0 && fds[tcpIndex].revents) {
      std::unique_lock lock(mutex_);
      if (tcp_.fd == tcpFd) {
        uint8_t buf[1024];
        ssize_t n = recv(tcpFd, buf, sizeof buf, 0);
        if (n > 0) {
          tcp_.input.insert(tcp_.input.end(), buf, buf + n);
          lock.unlock();
          Serve(tcp_, true);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          CloseLinkLocked(tcp_, true);
        }
      }
    }
  }
}

void FramePeer::Serve(Link& link, bool isTcp) {
  for (;;) {
    Bytes request;
    {
      std::lock_guard lock(mutex_);
      Bytes& in = link.input;
      size_t start = 0;
      while (start < in.size() && in[start] != kStart) ++start;
      // Bytes ahead of the first start byte belong to no frame and are thrown away.
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(start));
      if (in.size() < 2) return;
      // The second byte is the data length, so a length of 3 means 11 bytes in all. Shorter input
      // stays in the buffer until more arrives.
      size_t total = in[1] + 8u;
      if (in.size() < total) return;
      request.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(total));
      if (request.back() != SumFrom1(request, total - 1)) {
        ++badRequests_;
        in.erase(in.begin());  // resynchronise on the next start byte
        changed_.notify_all();
        continue;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(total));
    }
    Reply(link, isTcp, request);
  }
}

void FramePeer::Reply(Link& link, bool isTcp, const Bytes& request) {
  PeerAction action;
  Responder responder;
  int fd;
  {
    std::lock_guard lock(mutex_);
    // A queued action is used up by one request, in the order of queueing; with none left, the
    // default applies.
    if (!queued_.empty()) {
      action = queued_.front();
      queued_.pop_front();
    } else {
      action = defaultAction_;
    }
    // The copy runs later without mutex_, so a responder may itself call methods that lock, such
    // as QueueAction.
    responder = responder_;
    fd = link.fd;
  }
  uint8_t command = request[6];
  Bytes data(request.begin() + kHeader, request.end() - 1);
  Bytes reply;
  if (action.kind != PeerAction::Kind::Silent && action.kind != PeerAction::Kind::Drop) {
    Bytes replyData = responder ? responder(command, data) : data;
    uint8_t echoed = action.kind == PeerAction::Kind::EchoOther ? action.echoCommand : command;
    reply = BuildControllerFrame(&request[2], echoed, replyData);
    // Adding one gives a wrong sum in every case, as FF wraps to 00.
    if (action.kind == PeerAction::Kind::BadChecksum) reply.back() = static_cast<uint8_t>(reply.back() + 1);
    if (action.kind == PeerAction::Kind::ShortReply)
      reply.resize(reply.size() > action.cutBytes ? reply.size() - action.cutBytes : 0);
  }
  // The delay also applies to actions that send nothing, and it passes without the lock.
  SleepMs(action.delayMs);
  {
    std::lock_guard lock(mutex_);
    if (action.kind == PeerAction::Kind::Drop) {
      requests_.push_back(request);
      if (isTcp) {
        CloseLinkLocked(tcp_, true);
      } else {
        CloseLinkLocked(pty_, false);
      }
      changed_.notify_all();
      return;
    }
  }
  // The request is recorded once the first piece of its reply is out.
  size_t sent = 0;
  // The chunks give the sizes of the first pieces, and the rest goes out in one. An 11-byte reply
  // with chunks of 2 and 3 leaves as 2, 3 and 6 bytes, with chunkGapMs between them.
  size_t piece = 0;
  bool recorded = false;
  // A silent action has an empty reply, but the second condition still gives it one round, in
  // which the request is recorded.
  while (sent < reply.size() || !recorded) {
    size_t size = reply.size() - sent;
    if (piece < action.chunks.size()) size = std::min(size, action.chunks[piece]);
    std::lock_guard lock(mutex_);
    if (link.fd != fd) break;  // the link went away meanwhile
    if (size > 0) WriteAll(fd, reply.data() + sent, size);
    sent += size;
    if (!recorded) {
      requests_.push_back(request);
      recorded = true;
      changed_.notify_all();
    }
    if (sent < reply.size() && ++piece <= action.chunks.size()) {
      // The lock is given up for the gap so that others can act, even close the link. It must be
      // held again before the guard's scope ends, because the guard unlocks it there.
      mutex_.unlock();
      SleepMs(action.chunkGapMs);
      mutex_.lock();
    }
  }
  // Reached when the link went away before the first piece; the request still counts for those
  // waiting on it.
  if (!recorded) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
  }
}

}  // namespace sim
