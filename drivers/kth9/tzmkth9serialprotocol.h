/*
 * Joins two roles in one object: callers see the command interface in zones, degrees and minutes,
 * while the container base supplies the line, the frame record and the lock. Each public command
 * is a thin wrapper that describes its data to Run, directly or through RunPlain, and passes on
 * its 0 or 1. A caller that gets 1 can ask GetLastError for the reason, though a command refused
 * for its arguments leaves no new code there.
 */
#pragma once
// The heating controller's command set: builds each command's data, runs one framed transaction
// per call through the protocol container (serial through "FD", or TCP) under the protocol's
// lock, checks the echoed command and the reply's size and decodes the reply.
#include <functional>
#include <memory>

#include "device/tzmcommdata.h"
#include "device/tzmprotocolcontainer.h"
#include "drivers/kth9/tzmkth9protocolinterface.h"

class TZMKTH9SerialProtocol : public TZMProtocolContainer, public TZMKTH9ProtocolInterface {
 public:
  // Command codes of the controller.
  enum Command : uint8_t {
    // The codes serve twice: they are sent with the request and compared with the echo in the
    // reply, so a wrong value here makes its command fail.
    kRegulatorOn = 16,
    kDestinationTemperature = 17,
    kTargetTimes = 18,
    kZoneFlags = 19,
    kFanStartTemperatures = 20,
    kContinuousTimes = 22,
    kRampRates = 23,
    kZoneNames = 24,
    kSaveEEPROM = 25,
    kLoadEEPROM = 26,
    kCommand27 = 27,
    kCommand72 = 72,
    kCommand75 = 75,
    kReadDestinationTemperatures = 49,
    kReadTimes = 50,
    kReadZoneFlags = 51,
    kReadFanStartTemperatures = 52,
    kReadContinuousTimes = 54,
    kReadRampRates = 55,
    kReadZoneNames = 56,
    kReadZoneStatus = 83,
    // Shared by ReadText253 and ReadBytes253, which decode the same reply differently.
    kReadText253 = 253,
    kReadText254 = 254,
  };

  TZMKTH9SerialProtocol();
  ~TZMKTH9SerialProtocol() override;

  int SetRegulatorOn(int zone, bool on) override;
  int SetDestinationTemperature(int zone, double celsius) override;
  int SetTargetTimes(int32_t zone1Minutes, int32_t zone2Minutes) override;
  int SetZoneFlags(uint8_t zone1PowerFailure, uint8_t zone2PowerFailure, uint8_t zone1NoInterlock,
                   uint8_t zone2NoInterlock, uint8_t zone1Manual, uint8_t zone2Manual) override;
  int SetFanStartTemperatures(double zone1Celsius, double zone2Celsius) override;
  int SetContinuousTimes(int32_t zone1Minutes, int32_t zone2Minutes) override;
  int SetRampRates(double zone1Rate, int32_t zone1Units, double zone2Rate, int32_t zone2Units) override;
  int SetZoneNames(AnsiString zone1Name, AnsiString zone2Name) override;
  int SaveSettingsToEEPROM() override;
  int LoadSettingsFromEEPROM() override;
  int SendCommand27() override;
  int SendCommand75() override;
  int SendCommand72() override;
  // The readers need every output pointer; if one is null, the command is refused before it is
  // sent.
  int ReadZoneStatus(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2, uint8_t* powerOk, uint8_t* regulationOk,
                     uint8_t* masterInterlock) override;
  int ReadDestinationTemperatures(double* zone1, double* zone2) override;
  int ReadTimes(int32_t* zone1Target, int32_t* zone2Target, int32_t* zone1Heating, int32_t* zone2Heating) override;
  int ReadZoneFlags(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2) override;
  int ReadFanStartTemperatures(double* zone1, double* zone2) override;
  int ReadContinuousTimes(int32_t* zone1, int32_t* zone2) override;
  int ReadRampRates(double* zone1Rate, int32_t* zone1Units, double* zone2Rate, int32_t* zone2Units) override;
  int ReadZoneNames(AnsiString* zone1, AnsiString* zone2) override;
  int ReadText253(AnsiString* text) override;
  int ReadText254(AnsiString* text) override;
  int ReadBytes253(int32_t* b0, int32_t* b1, int32_t* b2, int32_t* b3) override;
  // Answers the interface's pure virtual methods with the container's address, so both bases work
  // with a single value.
  uint8_t GetDeviceAddress() override { return TZMProtocolContainer::GetDeviceAddress(); }
  void SetDeviceAddress(uint8_t address) override { TZMProtocolContainer::SetDeviceAddress(address); }

  // The code of the last failed transaction (0 until one fails).
  uint32_t GetLastError();

 private:
  using Build = std::function<bool(TZMDataString& data)>;        // false refuses the command
  using Decode = std::function<void(const uint8_t* data)>;      // the reply's data bytes
  // replyLength is the full frame size, overhead included; a reply with less data than that
  // implies is refused before decode sees it.
  int Run(uint8_t command, int32_t replyLength, const Build& build, const Decode& decode);
  int RunPlain(uint8_t command, int32_t replyLength);

  // Reused by every command and cleared at the start of Run, so it may be touched only under the
  // write lock.
  std::unique_ptr<TZMDataString> commandData_;
  // A success does not reset it, so it says something about a call only when that call returned 1.
  uint32_t lastError_ = 0;
};
