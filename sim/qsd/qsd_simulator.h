#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/qsd/qsd_controller.h"

namespace qsdsim {

// Several QSD controllers on one line: a pseudo-terminal whose slave side the host opens,
// answered from the controllers' side on a thread of its own.
class QsdSimulator {
 public:
  struct Options {
    std::string linkDir;  // folder to put the COMn link into; empty: no link
    int comNumber = 0;    // n of the COMn link
  };

  explicit QsdSimulator(Options options);
  QsdSimulator(const QsdSimulator&) = delete;
  QsdSimulator& operator=(const QsdSimulator&) = delete;
  ~QsdSimulator();

  // Adds a controller before or after Start.
  void AddController(int32_t address, int32_t group = 255);

  // Creates the pseudo-terminal and the link and starts answering. Throws std::runtime_error.
  void Start();
  // Stops answering, closes the line and removes the link.
  void Stop();

  // The slave side the host opens (changes after Return), and the COMn link.
  std::string SlavePath() const;
  std::string LinkPath() const;
  // The master side, for raw measurements against the same line.
  int MasterFd() const;

  // Line faults.
  void SetSilent(bool silent);
  // One controller that neither hears nor answers (its power or cable gone); the others go on.
  void SetSilent(int32_t address, bool silent);
  // The controller answers the next frame that carries `command`, then falls silent (its cable
  // pulled just after): what a host sees of a controller lost right after it took a start, say.
  void SilenceAfter(int32_t address, uint8_t command);
  void CorruptReplies(int count);   // the next `count` replies carry a wrong checksum
  void TruncateReplies(int count);  // the next `count` replies lose their last bytes
  void Vanish();                    // closes the pseudo-terminal, as an unplugged adapter
  void Return();                    // a new pseudo-terminal behind the same link
  // Slow controllers: each reply goes out this long after its frame came in (the frame is obeyed
  // at once). The host holds the line until the reply, so nothing else is heard meanwhile.
  void SetReplyDelay(std::chrono::milliseconds delay);
  // Holds the replies from the frame that makes FramesReceived() reach `count` on (after their
  // delay) until ReleaseReplies(): a test acts "during" that exchange however late it gets there.
  // Called again with a later count, it lets the held replies before that frame go: the line is
  // stepped one exchange at a time. A held reply goes out after 30 s regardless, so a test that
  // forgets it does not hang the line.
  void HoldRepliesFrom(uint64_t count);
  void ReleaseReplies();

  // A frame the line carried (good checksum): when it came in, to whom, its command letter.
  struct Received {
    std::chrono::steady_clock::time_point at;
    int32_t address;
    uint8_t command;
  };
  // Keeps every frame received from now on (off: forgets them); a copy of those kept.
  void RecordFrames(bool on);
  std::vector<Received> RecordedFrames() const;

  // Reads or changes one controller's state under the line's lock; false when no such address.
  bool With(int32_t address, const std::function<void(QsdController&)>& fn);
  QsdControllerState State(int32_t address);

  // Frames received (any address, also broadcasts, good checksum only) and replies sent.
  uint64_t FramesReceived() const;
  uint64_t RepliesSent() const;
  uint64_t BadFrames() const;
  // Waits until FramesReceived() >= count; false on time-out.
  bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) const;

 private:
  enum class Request { None, Vanish, Return, Stop };

  void OpenLine();
  void CloseLine();
  void Run();
  void Serve(int masterFd);
  void Dispatch(const uint8_t* frame, size_t length, std::vector<uint8_t>& out);
  void RequestAndWait(Request request);

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<QsdController>> controllers_;
  int master_ = -1;
  int slave_ = -1;  // held so the master never sees a hang-up between host opens
  int wake_ = -1;   // eventfd that breaks the thread's wait
  std::string slavePath_;
  std::thread thread_;
  bool running_ = false;
  Request request_ = Request::None;
  bool silent_ = false;
  std::set<int32_t> silentAddresses_;
  std::map<int32_t, uint8_t> silenceAfter_;  // address: the command whose answer is its last
  int corrupt_ = 0;
  int truncate_ = 0;
  uint64_t frames_ = 0;
  uint64_t replies_ = 0;
  uint64_t badFrames_ = 0;
  std::chrono::milliseconds replyDelay_{0};
  std::chrono::milliseconds slowReply_{0};  // the longest a controller takes over the frames just served
  uint64_t holdFrom_ = 0;  // 0: no reply held
  bool recording_ = false;
  std::vector<Received> recorded_;
  std::vector<uint8_t> pending_;
  std::chrono::steady_clock::time_point pendingSince_;
};

}  // namespace qsdsim
