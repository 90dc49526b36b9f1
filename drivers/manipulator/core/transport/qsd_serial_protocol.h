#pragma once
#include <atomic>
#include <mutex>

#include "drivers/manipulator/core/kernel/queued_critical_section.h"
#include "drivers/manipulator/core/transport/serial_protocol.h"

namespace Zelmar {
class COMPortSettings;
}

// The command layer of one QSD axis: one command letter with up to three 32-bit words out and
// back. Results: 0 done, 1 refused (0x81), 2 unexpected reply code, 3 no usable reply.
class QSDSerialProtocol : public SerialProtocol {
 public:
  enum Result { Done = 0, Refused = 1, WrongReply = 2, NoAnswer = 3 };
  static constexpr uint8_t kRefusedCode = 0x81;
  static constexpr uint8_t kResetCode = 0x83;

  QSDSerialProtocol();
  ~QSDSerialProtocol() override;

  // One command with its re-sends under the command lock. word1..word3 carry the request
  // words in and the reply words out; the error word gets 0, 2 or 3 (reset). While commands are
  // held (a stop is owed to the controller) nothing is sent: NoAnswer at once.
  int Transaction(unsigned char command, int replyWords, int requestWords, int* error, int* word1, int* word2,
                  int* word3);

  // A reset code answered to any command of this controller (also one without an error word, or
  // a stop) is kept here until the driver has handed it on, so it is never lost with the command
  // that happened to receive it.
  bool ResetSeen() const { return resetSeen_.load(); }
  void ForgetReset() { resetSeen_.store(false); }
  // The controller left the last exchange with it (a command or a stop) unanswered in all its
  // tries, and has answered none since: it has no communication from that moment on. A reply to
  // another frame (one that came after its own time-out) answers nothing.
  bool Silent() const { return silent_.load(); }

  int SetSteps(int steps);
  int GetSteps(int* steps);
  int Start();
  int StartContinuous();
  // Stops take no command lock: they have a frame record of their own on the same line, so a
  // command still waiting for this controller (a poll of a silent one re-sends for seconds) does
  // not hold them up. With once, a missing or garbled reply is not sent again: a controller that
  // has stopped answering delays the stops of the others on its line by one time-out at most.
  // With ahead (a stop's first try), the frame takes the line before the frames waiting for it.
  int Stop(bool once = false, bool ahead = false);
  int StopDecelerating(bool once = false, bool ahead = false);
  // Status code, step counter and encoder counter; status stays -1 when nothing came back.
  int ReadStatus(int* error, int* status, int* position, int* encoder);
  int ClearError();
  int SetDirection(int direction);
  int GetDirection(int* direction);
  int GetVersion(int* version);
  int DisableLimitSwitches();
  int EnableLimitSwitches();
  int LockLS(int letter);
  int UnLockLS(int letter);
  int ReadLockedLS(int* letter);
  // The controller's own unlock; named apart from the object's lock operations.
  int UnlockController();
  int SetAcceleration(int word);
  int GetAcceleration(int* word);
  int SetDeceleration(int word);
  int GetDeceleration(int* word);
  int SetSpeed(int speed);
  int GetSpeed(int* speed);
  int SetNormalCurrent(int units);
  int GetNormalCurrent(int* units);
  int SetMotionCurrent(int units);
  int GetMotionCurrent(int* units);
  int SetDistanceBLS(int steps);
  int GetDistanceBLS(int* steps);
  int SetDistanceFLS(int steps);
  int GetDistanceFLS(int* steps);
  int SetVelocityLS(int velocity);
  int GetVelocityLS(int* velocity);
  int SetMotorPosition(int steps);
  int SetEncoderPosition(int steps);
  int GetMotorPosition(int* steps);
  int SetEncoderState(bool on);
  int GetEncoderState(bool* on);
  int SetWindowSize(int steps);
  int GetWindowSize(int* steps);
  int SetEncoderRatio(int numerator, int denominator);
  int GetEncoderRatio(int* numerator, int* denominator);
  int SetDirectionSettings(int bits);
  int GetDirectionSettings(int* bits);
  int WriteDeviceAddress(int address);
  int WriteDeviceGroup(int group);
  int SetStepMode(int hundredsOfSteps);
  int GetStepMode(int* hundredsOfSteps);
  int SetCounterSize(int size);
  int GetCounterSize(int* size);

  // The axis's port: "COM" followed by n; a new number lets go of the old port.
  void SetCOM(int n);
  // The number after "COM" in the settings' name, -1 when there is none.
  int GetCOM();
  void SetProtocolTimeOut(int ms);
  int GetProtocolTimeOut();

  Zelmar::COMPortSettings* GetSettings() { return settings_; }
  // Commands that hold or wait for the command lock (for tests and diagnostics).
  uint32_t CommandsWaiting() const { return commandLock_.Queued(); }

 private:
  // One exchange in the settings' frame record; resends < 0 takes the protocol's own count.
  int Exchange(Zelmar::COMPortSettings* settings, int resends, unsigned char command, int replyWords,
               int requestWords, int* error, int* word1, int* word2, int* word3, bool ahead = false);
  int SendStop(unsigned char command, bool once, bool ahead);
  int Set(unsigned char command, int value);
  // requestWords: 0 for commands without data, 1 for those that send a 0.
  int Get(unsigned char command, int requestWords, int* out);

  Zelmar::COMPortSettings* settings_;
  Zelmar::QueuedCriticalSection commandLock_;
  Zelmar::COMPortSettings* stopSettings_;  // the stops' own record, named and timed as settings_
  std::mutex stopLock_;
  int timeOut_ = 50;
  std::atomic<bool> resetSeen_{false};
  // Whether the last exchanges were answered in time (NoteAnswered).
  void NoteAnswered(bool answered);
  std::mutex answerLock_;
  int inTimeRun_ = 2;
  std::atomic<bool> silent_{false};
};
