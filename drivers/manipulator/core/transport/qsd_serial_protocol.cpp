#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"

#include <algorithm>
#include <string>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "drivers/manipulator/core/transport/frame_data.h"
#include "drivers/manipulator/core/transport/line_turns.h"
#include "platform/com_port_path.h"

using Zelmar::CriticalSection;

namespace {

class CommandLockScope {
 public:
  explicit CommandLockScope(Zelmar::QueuedCriticalSection& lock) : lock_(lock) { lock_.Lock(1); }
  ~CommandLockScope() { lock_.Unlock(); }
  CommandLockScope(const CommandLockScope&) = delete;
  CommandLockScope& operator=(const CommandLockScope&) = delete;

 private:
  Zelmar::QueuedCriticalSection& lock_;
};

void PutWord(uint8_t* p, int value) {
  const auto u = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

int WordAt(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                              uint32_t(p[3]));
}

}  // namespace

QSDSerialProtocol::QSDSerialProtocol()
    : settings_(new Zelmar::COMPortSettings), stopSettings_(new Zelmar::COMPortSettings) {
  for (Zelmar::COMPortSettings* s : {settings_, stopSettings_}) {
    s->SetName("COM");
    s->SetTimeOut(static_cast<uint32_t>(timeOut_));
  }
}

QSDSerialProtocol::~QSDSerialProtocol() {
  delete stopSettings_;
  delete settings_;  // lets go of the axis's share of its port
}

int QSDSerialProtocol::Transaction(unsigned char command, int replyWords, int requestWords, int* error,
                                   int* word1, int* word2, int* word3) {
  // While a stop is owed to the controller, nothing but the stop goes to it: a command answers at
  // once, and one that began before the stop was owed and still waits for this lock or for its
  // turn on the line is not sent either (see Exchange).
  if (CommandsHeld()) return NoAnswer;
  CommandLockScope lock(commandLock_);
  return Exchange(settings_, -1, command, replyWords, requestWords, error, word1, word2, word3);
}

int QSDSerialProtocol::Exchange(Zelmar::COMPortSettings* settings, int resends, unsigned char command,
                                int replyWords, int requestWords, int* error, int* word1, int* word2, int* word3,
                                bool ahead) {
  replyWords = std::clamp(replyWords, 0, 3);
  requestWords = std::clamp(requestWords, 0, 3);
  Zelmar::FrameData& frame = settings->Frame();
  frame.Clear();
  // A stop's first try goes ahead of the commands, first of all to a controller that answered its
  // last try: a silent one's try does not hold it up.
  if (ahead) frame.lane = LastTryAnswered() ? Zelmar::LineTurns::kFirst : Zelmar::LineTurns::kAhead;
  if (settings == settings_)
    frame.withheldWhile = CommandHold();
  else
    frame.holdsWhenUnanswered = CommandHold();
  frame.send[6] = command;
  frame.sendLength = 4u * static_cast<uint32_t>(requestWords);
  frame.replyLength = 4u * static_cast<uint32_t>(replyWords);
  int* words[3] = {word1, word2, word3};
  for (int k = 0; k < requestWords; ++k) {
    if (words[k]) PutWord(&frame.send[7 + 4 * k], *words[k]);
  }
  if (frame.replyLength != 0) frame.replyLength += 8;

  if (resends < 0)
    SendFrame(settings);
  else
    SendFrame(settings, static_cast<uint32_t>(resends));

  const uint8_t code = frame.receive[6];
  // Answered is a whole reply to this command (or the controller's reset or refusal code for it),
  // in time: after a try that timed out, the reply may be that try's or an earlier frame's, late.
  // The broadcast address is answered by nobody, and a frame withheld was not sent: they tell
  // nothing of the controller.
  const bool answered = frame.status == 0 && !frame.late && (code == command || code == kResetCode || code == kRefusedCode);
  if (GetDeviceAddress() != motor::kBroadcastAddress && !(frame.status & Zelmar::FrameWithheld)) NoteAnswered(answered);
  if (frame.status != 0) {
    // A time-out alone leaves the error word as it was; the caller still sees no answer.
    if (error &&
        (frame.status & (Zelmar::FrameWriteError | Zelmar::FrameReadError | Zelmar::FrameDeviceGone)))
      *error = 2;
    return NoAnswer;
  }
  int result = Done;
  if (code == kResetCode) resetSeen_.store(true);
  if (error) {
    *error = 0;
    if (code != command) {
      if (code == kResetCode) {
        *error = 3;
      } else if (code == kRefusedCode) {
        *error = 2;
        result = Refused;
      } else {
        *error = 2;
        result = WrongReply;
      }
    }
  }
  for (int k = 0; k < replyWords; ++k) {
    if (words[k]) *words[k] = WordAt(&frame.receive[7 + 4 * k]);
  }
  return result;
}

void QSDSerialProtocol::NoteAnswered(bool answered) {
  // Replies a controller sends after their time-outs may still be on their way once it answers in
  // time again, each one able to pass for the answer to a later frame: its silence ends only with
  // two exchanges in a row answered in time.
  std::lock_guard<std::mutex> hold(answerLock_);
  inTimeRun_ = answered ? inTimeRun_ + 1 : 0;
  if (!answered) silent_.store(true);
  if (inTimeRun_ >= 2) silent_.store(false);
}

int QSDSerialProtocol::Set(unsigned char command, int value) {
  int error = 0;
  int word = value;
  return Transaction(command, 1, 1, &error, &word, nullptr, nullptr);
}

int QSDSerialProtocol::Get(unsigned char command, int requestWords, int* out) {
  int error = 0;
  int word = 0;
  const int result = Transaction(command, 1, requestWords, &error, &word, nullptr, nullptr);
  if (result != NoAnswer && out) *out = word;
  return result;
}

int QSDSerialProtocol::SetSteps(int steps) { return Set('Z', steps); }
int QSDSerialProtocol::GetSteps(int* steps) { return Get('z', 1, steps); }
int QSDSerialProtocol::Start() { return Set('G', 0); }
int QSDSerialProtocol::StartContinuous() { return Set('G', 1); }
int QSDSerialProtocol::SendStop(unsigned char command, bool once, bool ahead) {
  std::lock_guard<std::mutex> hold(stopLock_);  // two stops of this axis share the record in turn
  int error = 0;
  int word = 0;
  return Exchange(stopSettings_, once ? 0 : -1, command, 1, 1, &error, &word, nullptr, nullptr, ahead);
}

int QSDSerialProtocol::Stop(bool once, bool ahead) { return SendStop('H', once, ahead); }
int QSDSerialProtocol::StopDecelerating(bool once, bool ahead) { return SendStop('K', once, ahead); }

int QSDSerialProtocol::ReadStatus(int* error, int* status, int* position, int* encoder) {
  int word1 = -1;  // the request word: all bits set
  const int result = Transaction('S', 3, 1, error, &word1, position, encoder);
  if (status) *status = word1;
  return result;
}

int QSDSerialProtocol::ClearError() {
  // The reply code is not examined: a controller may refuse to clear what is not set.
  return Transaction('Q', 1, 0, nullptr, nullptr, nullptr, nullptr);
}

int QSDSerialProtocol::SetDirection(int direction) { return Set('D', direction > 0 ? 'F' : 'B'); }
int QSDSerialProtocol::GetDirection(int* direction) { return Get('d', 1, direction); }
int QSDSerialProtocol::GetVersion(int* version) { return Get(0xFF, 1, version); }
int QSDSerialProtocol::DisableLimitSwitches() { return Set('L', 'O'); }
int QSDSerialProtocol::EnableLimitSwitches() { return Set('E', 'O'); }
int QSDSerialProtocol::LockLS(int letter) { return Set('L', letter); }
int QSDSerialProtocol::UnLockLS(int letter) { return Set('E', letter); }
int QSDSerialProtocol::ReadLockedLS(int* letter) { return Get('l', 1, letter); }
int QSDSerialProtocol::UnlockController() { return Set('U', 0); }
int QSDSerialProtocol::SetAcceleration(int word) { return Set('A', word); }
int QSDSerialProtocol::GetAcceleration(int* word) { return Get('a', 0, word); }
int QSDSerialProtocol::SetDeceleration(int word) { return Set('O', word); }
int QSDSerialProtocol::GetDeceleration(int* word) { return Get('o', 0, word); }
int QSDSerialProtocol::SetSpeed(int speed) { return Set('V', speed); }
int QSDSerialProtocol::GetSpeed(int* speed) { return Get('v', 0, speed); }
int QSDSerialProtocol::SetNormalCurrent(int units) { return Set('N', units); }
int QSDSerialProtocol::GetNormalCurrent(int* units) { return Get('n', 0, units); }
int QSDSerialProtocol::SetMotionCurrent(int units) { return Set('M', units); }
int QSDSerialProtocol::GetMotionCurrent(int* units) { return Get('m', 0, units); }
int QSDSerialProtocol::SetDistanceBLS(int steps) { return Set('B', steps); }
int QSDSerialProtocol::GetDistanceBLS(int* steps) { return Get('b', 0, steps); }
int QSDSerialProtocol::SetDistanceFLS(int steps) { return Set('F', steps); }
int QSDSerialProtocol::GetDistanceFLS(int* steps) { return Get('f', 0, steps); }
int QSDSerialProtocol::SetVelocityLS(int velocity) { return Set('C', velocity); }
int QSDSerialProtocol::GetVelocityLS(int* velocity) { return Get('c', 0, velocity); }
int QSDSerialProtocol::SetMotorPosition(int steps) { return Set('P', steps); }
int QSDSerialProtocol::SetEncoderPosition(int steps) { return Set(0x12, steps); }
int QSDSerialProtocol::GetMotorPosition(int* steps) { return Get('p', 1, steps); }
int QSDSerialProtocol::SetEncoderState(bool on) { return Set(0x15, on ? 1 : 0); }

int QSDSerialProtocol::GetEncoderState(bool* on) {
  int word = 0;
  const int result = Get(0x16, 1, &word);
  if (result != NoAnswer && on) *on = word != 0;
  return result;
}

int QSDSerialProtocol::SetWindowSize(int steps) { return Set('W', steps); }
int QSDSerialProtocol::GetWindowSize(int* steps) { return Get('w', 0, steps); }

int QSDSerialProtocol::SetEncoderRatio(int numerator, int denominator) {
  return Set('J',
             static_cast<int>(static_cast<uint32_t>(numerator) | (static_cast<uint32_t>(denominator) << 16)));
}

int QSDSerialProtocol::GetEncoderRatio(int* numerator, int* denominator) {
  int word = 0;
  const int result = Get('j', 0, &word);
  if (result != NoAnswer) {
    if (numerator) *numerator = word & 0xFF;
    if (denominator) *denominator = (word >> 16) & 0xFF;
  }
  return result;
}

int QSDSerialProtocol::SetDirectionSettings(int bits) { return Set('!', bits); }
int QSDSerialProtocol::GetDirectionSettings(int* bits) { return Get('"', 1, bits); }
int QSDSerialProtocol::WriteDeviceAddress(int address) { return Set('X', address); }
int QSDSerialProtocol::WriteDeviceGroup(int group) { return Set('Y', group); }
int QSDSerialProtocol::SetStepMode(int hundredsOfSteps) { return Set(0x14, hundredsOfSteps); }
int QSDSerialProtocol::GetStepMode(int* hundredsOfSteps) { return Get(0x17, 1, hundredsOfSteps); }
int QSDSerialProtocol::SetCounterSize(int size) { return Set('%', size); }
int QSDSerialProtocol::GetCounterSize(int* size) { return Get('&', 0, size); }

void QSDSerialProtocol::SetCOM(int n) {
  CommandLockScope lock(commandLock_);
  const std::string name = "COM" + std::to_string(n);
  settings_->SetName(name.c_str());
  {
    std::lock_guard<std::mutex> hold(stopLock_);
    stopSettings_->SetName(name.c_str());
  }
  SetPortNumber(n);
}

int QSDSerialProtocol::GetCOM() { return platform::ComPortNumber(settings_->PortName()); }

void QSDSerialProtocol::SetProtocolTimeOut(int ms) {
  CommandLockScope lock(commandLock_);
  if (ms < 0) ms = 0;
  {
    CriticalSection::Scope guard(this);
    timeOut_ = ms;
  }
  settings_->SetTimeOut(static_cast<uint32_t>(ms));
  std::lock_guard<std::mutex> hold(stopLock_);
  stopSettings_->SetTimeOut(static_cast<uint32_t>(ms));
}

int QSDSerialProtocol::GetProtocolTimeOut() {
  CriticalSection::Scope guard(this);
  return timeOut_;
}
