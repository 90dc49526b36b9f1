/*
 * Carries each controller command as one request and one reply. A setter or reader hands Run two
 * callbacks: the first checks the arguments and lays out the request's data, the second, if given,
 * picks results out of the reply at fixed offsets. Run holds the write lock throughout, so the
 * request string, the record's buffers and the last error serve one command at a time. The
 * caller's outputs are written only after the reply has passed every check, and a failure leaves
 * them as they were. Zone 2 comes first in paired values, except in the zone status and the names,
 * where zone 1 does.
 */
#include "drivers/kth9/tzmkth9serialprotocol.h"

#include <cmath>

#include "device/protocol_errors.h"
#include "device/serial_frame.h"
#include "drivers/kth9/kth9_units.h"
#include "drivers/kth9/kth9_wire.h"

namespace {

// The lengths passed to Run count the whole frame, so 12 stands for 4 data bytes and 18 for 10.
constexpr int32_t kFrameOverhead = 8;  // start, length, four address bytes, command, checksum

// Joins two bytes, high byte first: 0x04 0xB0 gives 1200. It does no bounds check and relies on
// Run having refused short replies before decoding.
uint16_t Word(const uint8_t* data, int at) { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); }

// Controller text is 8-bit; anything outside ASCII would not be valid UTF-8 text here.
AnsiString Text(const uint8_t* data, int count) {
  // Gives one character for each byte. Padding is not trimmed here, so a short name keeps whatever
  // filled its field.
  AnsiString text;
  for (int i = 0; i < count; ++i) text.push_back(data[i] < 0x80 ? static_cast<char>(data[i]) : '?');
  return text;
}

void AddZeros(TZMDataString& data, int count) {
  for (int i = 0; i < count; ++i) data.AddByte(0);
}

bool AddTimes(TZMDataString& data, int32_t zone1, int32_t zone2) {
  // The cast turns a negative time into a huge number (-1 becomes 4294967295), so one comparison
  // per zone refuses both ends of the range. Both zones are checked before a byte is added.
  if (static_cast<uint32_t>(zone1) > kth9::kMaxMinutes || static_cast<uint32_t>(zone2) > kth9::kMaxMinutes) return false;
  // Zone 2 goes first, which is also the order in which ReadContinuousTimes takes the pairs back.
  data.AddByte(kth9::TimeHours(zone2));
  data.AddByte(kth9::TimeMinutes(zone2));
  data.AddByte(kth9::TimeHours(zone1));
  data.AddByte(kth9::TimeMinutes(zone1));
  return true;
}

}  // namespace

TZMKTH9SerialProtocol::TZMKTH9SerialProtocol() : commandData_(std::make_unique<TZMDataString>()) {
  SetDeviceGroup(177);
  SetDeviceLogicGroup(200);
  SetDriverAddress(1);
  // The qualified call goes straight to the container, where this class's own override of the
  // interface method also keeps the address.
  TZMProtocolContainer::SetDeviceAddress(200);
  SetName("TCP and COM Protocol");
  SetDescription("This is protocol to communicate throw serial port with KTH9/9 device");
  SetProtocolRetryNo(1);
  SetProtocolTimeout(1000);
  auto* record = new TZMCommData();
  SetFrameData(record);
  record->AddOwnerObject(this);
  record->SetPortPause(20);
  record->SetReadTimeout(600);
  record->SetWriteTimeout(400);
  record->GetCommSettings()->SetName("None");
  record->GetCommSettings()->SetBaudRate(57600);
}

TZMKTH9SerialProtocol::~TZMKTH9SerialProtocol() = default;

uint32_t TZMKTH9SerialProtocol::GetLastError() {
  ReadScope hold(this);
  return lastError_;
}

// Runs one transaction and returns 0, or 1 on any failure. The callbacks may capture the caller's
// arguments by reference because both are called before Run returns and neither is kept.
int TZMKTH9SerialProtocol::Run(uint8_t command, int32_t replyLength, const Build& build, const Decode& decode) {
  WriteScope hold(this);
  TZMFrameData* record = GetFrameData();
  if (!record || !commandData_) return 1;
  commandData_->Clear();
  // A refused argument ends here, before anything is sent. lastError_ is left alone, so it still
  // tells of the last transaction that failed, not of this refusal.
  if (build && !build(*commandData_)) return 1;
  // The same record serves every command, so the previous exchange is cleared before the checks
  // below look at the receive buffer.
  record->GetSendBuffer()->Clear();
  record->GetReceiveBuffer()->Clear();
  record->SetReplyLength(replyLength);
  record->SetRequestReply(true);
  uint32_t code = SendCommand(record, command, commandData_.get());
  if (code != 0) {
    lastError_ = code;
    return 1;
  }
  // The TCP road takes any reply that echoes the command; a corrupted frame is no answer here.
  if (!serial_frame::CheckChecksum(record->GetReceiveBuffer())) {
    lastError_ = proto_error::kChecksum;
    return 1;
  }
  TZMDataString reply;
  uint8_t echoed = 0;
  code = ReadReply(record, &echoed, &reply);
  if (code != 0) {
    lastError_ = code;
    return 1;
  }
  if (echoed != command) {
    // A reply that echoes another code is reported as a device error with that code in bits 16 to
    // 23: an echo of 16 adds 0x100000 to the base.
    lastError_ = proto_error::kDeviceErrorBase | (uint32_t{echoed} << 16);
    return 1;
  }
  // A well-framed reply with fewer data bytes than the command has is no answer to decode.
  if (reply.GetLength() < replyLength - kFrameOverhead) {
    // The decoders index the data without checks of their own. For zone status, length 18 demands
    // at least 10 data bytes; extra bytes are accepted and ignored.
    lastError_ = proto_error::kChecksum;
    return 1;
  }
  // Setters pass no decoder: for them a valid echo of sufficient length is the whole answer.
  if (decode) decode(reply.GetData());
  return 0;
}

// For commands without arguments: the request still carries four zero data bytes, and nothing in
// the reply is decoded.
int TZMKTH9SerialProtocol::RunPlain(uint8_t command, int32_t replyLength) {
  return Run(command, replyLength, [](TZMDataString& data) {
    AddZeros(data, 4);
    return true;
  }, nullptr);
}

// ---- settings ----

int TZMKTH9SerialProtocol::SetRegulatorOn(int zone, bool on) {
  return Run(kRegulatorOn, 12, [&](TZMDataString& data) {
    if (!kth9::ValidZone(zone)) return false;
    // The zone goes out as the caller's zero-based index, so zone 2 is sent as 1. The switch state
    // is in the last of the four bytes.
    data.AddByte(static_cast<uint8_t>(zone));
    AddZeros(data, 2);
    data.AddByte(on ? 1 : 0);
    return true;
  }, nullptr);
}

int TZMKTH9SerialProtocol::SetDestinationTemperature(int zone, double celsius) {
  return Run(kDestinationTemperature, 12, [&](TZMDataString& data) {
    // Whole degrees only: a controller may refuse a set-point with tenths.
    uint16_t tenths = 0;
    // The range test is written as a negation so that NaN, which fails both comparisons, is
    // refused as well. Truncation comes before scaling: 200.7 becomes 200 and is sent as 2000
    // tenths.
    if (!kth9::ValidZone(zone) || !(celsius >= 0.0 && celsius <= 1200.0) || !kth9::ToTenths(std::trunc(celsius), &tenths))
      return false;
    data.AddByte(static_cast<uint8_t>(zone));
    data.AddByte(0);
    data.AddWord(tenths);
    return true;
  }, nullptr);
}

int TZMKTH9SerialProtocol::SetTargetTimes(int32_t zone1Minutes, int32_t zone2Minutes) {
  return Run(kTargetTimes, 12, [&](TZMDataString& data) { return AddTimes(data, zone1Minutes, zone2Minutes); },
             nullptr);
}

int TZMKTH9SerialProtocol::SetZoneFlags(uint8_t zone1PowerFailure, uint8_t zone2PowerFailure,
                                        uint8_t zone1NoInterlock, uint8_t zone2NoInterlock, uint8_t zone1Manual,
                                        uint8_t zone2Manual) {
  // Packs both zones into one byte, zone 1 in bit 0 and zone 2 in bit 4. Any nonzero flag counts
  // as set: (1, 0) gives 0x01, (0, 5) gives 0x10 and (1, 1) gives 0x11.
  auto pair = [](uint8_t zone1, uint8_t zone2) {
    return static_cast<uint8_t>((zone1 ? 0x01 : 0) | (zone2 ? 0x10 : 0));
  };
  return Run(kZoneFlags, 12, [&](TZMDataString& data) {
    data.AddByte(0);
    data.AddByte(pair(zone1PowerFailure, zone2PowerFailure));
    data.AddByte(pair(zone1NoInterlock, zone2NoInterlock));
    data.AddByte(pair(zone1Manual, zone2Manual));
    return true;
  }, nullptr);
}

// One command sets both zones, so a caller changing one must also pass the value the other is to
// keep. If either value does not convert, neither is sent.
int TZMKTH9SerialProtocol::SetFanStartTemperatures(double zone1Celsius, double zone2Celsius) {
  return Run(kFanStartTemperatures, 12, [&](TZMDataString& data) {
    uint16_t zone1 = 0, zone2 = 0;
    if (!kth9::ToTenths(zone1Celsius, &zone1) || !kth9::ToTenths(zone2Celsius, &zone2)) return false;
    data.AddWord(zone2);
    data.AddWord(zone1);
    return true;
  }, nullptr);
}

int TZMKTH9SerialProtocol::SetContinuousTimes(int32_t zone1Minutes, int32_t zone2Minutes) {
  return Run(kContinuousTimes, 12, [&](TZMDataString& data) { return AddTimes(data, zone1Minutes, zone2Minutes); },
             nullptr);
}

int TZMKTH9SerialProtocol::SetRampRates(double zone1Rate, int32_t zone1Units, double zone2Rate, int32_t zone2Units) {
  return Run(kRampRates, 14, [&](TZMDataString& data) {
    uint16_t zone1 = 0, zone2 = 0;
    if (!kth9::ToTenths(zone1Rate, &zone1) || !kth9::ToTenths(zone2Rate, &zone2)) return false;
    // Each units code has a single byte on the line; the unsigned cast refuses negative codes
    // along with those above 255.
    if (static_cast<uint32_t>(zone1Units) > 0xFF || static_cast<uint32_t>(zone2Units) > 0xFF) return false;
    data.AddWord(zone2);
    data.AddByte(static_cast<uint8_t>(zone2Units));
    data.AddWord(zone1);
    data.AddByte(static_cast<uint8_t>(zone1Units));
    return true;
  }, nullptr);
}

// Both names travel in one command, zone 1 first. The reply must have at least 10 data bytes, the
// size ReadZoneNames splits into two fields of five.
int TZMKTH9SerialProtocol::SetZoneNames(AnsiString zone1Name, AnsiString zone2Name) {
  return Run(kZoneNames, 18, [&](TZMDataString& data) {
    for (char c : kth9::NameField(zone1Name)) data.AddByte(static_cast<uint8_t>(c));
    for (char c : kth9::NameField(zone2Name)) data.AddByte(static_cast<uint8_t>(c));
    return true;
  }, nullptr);
}

int TZMKTH9SerialProtocol::SaveSettingsToEEPROM() { return RunPlain(kSaveEEPROM, 12); }
int TZMKTH9SerialProtocol::LoadSettingsFromEEPROM() { return RunPlain(kLoadEEPROM, 12); }
int TZMKTH9SerialProtocol::SendCommand27() { return RunPlain(kCommand27, 12); }
int TZMKTH9SerialProtocol::SendCommand75() { return RunPlain(kCommand75, 12); }
int TZMKTH9SerialProtocol::SendCommand72() { return RunPlain(kCommand72, 12); }

// ---- reads ----

// The four zero bytes of every read request, refused when an output is missing.
#define ZM_READ_REQUEST(outputsPresent) \
  [&](TZMDataString& data) {             \
    if (!(outputsPresent)) return false; \
    AddZeros(data, 4);                   \
    return true;                         \
  }

int TZMKTH9SerialProtocol::ReadZoneStatus(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2, uint8_t* powerOk,
                                          uint8_t* regulationOk, uint8_t* masterInterlock) {
  // The missing-output test runs as part of building the request, so a null pointer returns 1 with
  // nothing sent and the decoder can write without testing again.
  return Run(kReadZoneStatus, 18, ZM_READ_REQUEST(zone1 && zone2 && powerOk && regulationOk && masterInterlock),
             [&](const uint8_t* d) {
               uint8_t states = d[4], regulators = d[5];
               zone1->CurrentTemperature = kth9::FromTenths(Word(d, 0));
               zone2->CurrentTemperature = kth9::FromTenths(Word(d, 2));
               // The sensor bits are inverted, unlike the others: a set bit clears SensorOk. With
               // states 0x91, zone 1's SensorOk is 0 and zone 2's is 1, power and master interlock
               // are 1, and regulation and both zone interlocks are 0.
               zone1->SensorOk = (states & 0x01) ? 0 : 1;
               zone2->SensorOk = (states & 0x02) ? 0 : 1;
               zone1->Interlock = (states >> 2) & 1;
               zone2->Interlock = (states >> 3) & 1;
               *powerOk = (states >> 4) & 1;
               *regulationOk = (states >> 5) & 1;
               *masterInterlock = (states >> 7) & 1;
               // The bits alternate between the zones. With regulators 0x16, zone 2's regulator is
               // on, zone 1's fans run and zone 1 continues heating; the other three flags are 0.
               zone1->RegulatorOn = regulators & 1;
               zone2->RegulatorOn = (regulators >> 1) & 1;
               zone1->Fans = (regulators >> 2) & 1;
               zone2->Fans = (regulators >> 3) & 1;
               zone1->ContinueHeating = (regulators >> 4) & 1;
               zone2->ContinueHeating = (regulators >> 5) & 1;
               zone1->StatusByte = d[6];
               zone2->StatusByte = d[7];
             });
}

int TZMKTH9SerialProtocol::ReadDestinationTemperatures(double* zone1, double* zone2) {
  return Run(kReadDestinationTemperatures, 12, ZM_READ_REQUEST(zone1 && zone2), [&](const uint8_t* d) {
    *zone2 = kth9::FromTenths(Word(d, 0));
    *zone1 = kth9::FromTenths(Word(d, 2));
  });
}

int TZMKTH9SerialProtocol::ReadTimes(int32_t* zone1Target, int32_t* zone2Target, int32_t* zone1Heating,
                                     int32_t* zone2Heating) {
  // The heating times fill the first four data bytes and the target times the last four, the
  // reverse of the parameter order.
  return Run(kReadTimes, 16, ZM_READ_REQUEST(zone1Target && zone2Target && zone1Heating && zone2Heating),
             [&](const uint8_t* d) {
               *zone2Heating = kth9::TimeFrom(d[0], d[1]);
               *zone1Heating = kth9::TimeFrom(d[2], d[3]);
               *zone2Target = kth9::TimeFrom(d[4], d[5]);
               *zone1Target = kth9::TimeFrom(d[6], d[7]);
             });
}

int TZMKTH9SerialProtocol::ReadZoneFlags(TZMKTH9Zone* zone1, TZMKTH9Zone* zone2) {
  // Mirrors the layout of SetZoneFlags: byte 0 is unused, and each later byte holds zone 1 in bit
  // 0 and zone 2 in bit 4. Other fields of the records are left untouched.
  return Run(kReadZoneFlags, 12, ZM_READ_REQUEST(zone1 && zone2), [&](const uint8_t* d) {
    zone1->AutoStartAfterPowerFailure = d[1] & 1;
    zone2->AutoStartAfterPowerFailure = (d[1] >> 4) & 1;
    zone1->AutoStartAfterNoInterlock = d[2] & 1;
    zone2->AutoStartAfterNoInterlock = (d[2] >> 4) & 1;
    zone1->RegulatorMode = d[3] & 1;
    zone2->RegulatorMode = (d[3] >> 4) & 1;
  });
}

int TZMKTH9SerialProtocol::ReadFanStartTemperatures(double* zone1, double* zone2) {
  return Run(kReadFanStartTemperatures, 12, ZM_READ_REQUEST(zone1 && zone2), [&](const uint8_t* d) {
    *zone2 = kth9::FromTenths(Word(d, 0));
    *zone1 = kth9::FromTenths(Word(d, 2));
  });
}

int TZMKTH9SerialProtocol::ReadContinuousTimes(int32_t* zone1, int32_t* zone2) {
  return Run(kReadContinuousTimes, 12, ZM_READ_REQUEST(zone1 && zone2), [&](const uint8_t* d) {
    *zone2 = kth9::TimeFrom(d[0], d[1]);
    *zone1 = kth9::TimeFrom(d[2], d[3]);
  });
}

int TZMKTH9SerialProtocol::ReadRampRates(double* zone1Rate, int32_t* zone1Units, double* zone2Rate,
                                         int32_t* zone2Units) {
  // Each zone takes three bytes, a rate word and a units byte, so zone 1 starts at offset 3.
  return Run(kReadRampRates, 14, ZM_READ_REQUEST(zone1Rate && zone1Units && zone2Rate && zone2Units),
             [&](const uint8_t* d) {
               *zone2Rate = kth9::FromTenths(Word(d, 0));
               *zone2Units = d[2];
               *zone1Rate = kth9::FromTenths(Word(d, 3));
               *zone1Units = d[5];
             });
}

int TZMKTH9SerialProtocol::ReadZoneNames(AnsiString* zone1, AnsiString* zone2) {
  return Run(kReadZoneNames, 18, ZM_READ_REQUEST(zone1 && zone2), [&](const uint8_t* d) {
    *zone1 = Text(d, 5);
    *zone2 = Text(d + 5, 5);
  });
}

int TZMKTH9SerialProtocol::ReadText253(AnsiString* text) {
  return Run(kReadText253, 23, ZM_READ_REQUEST(text), [&](const uint8_t* d) { *text = Text(d, 15); });
}

int TZMKTH9SerialProtocol::ReadText254(AnsiString* text) {
  // This request carries thirteen zero bytes instead of the usual four, so it builds its data
  // itself.
  return Run(kReadText254, 21, [&](TZMDataString& data) {
    if (!text) return false;
    AddZeros(data, 13);
    return true;
  }, [&](const uint8_t* d) { *text = Text(d, 13); });
}

int TZMKTH9SerialProtocol::ReadBytes253(int32_t* b0, int32_t* b1, int32_t* b2, int32_t* b3) {
  // Sends the same command as ReadText253 but returns the first four bytes as numbers, which keeps
  // values above 127 that the text form replaces with a question mark.
  return Run(kReadText253, 23, ZM_READ_REQUEST(b0 && b1 && b2 && b3), [&](const uint8_t* d) {
    *b0 = d[0];
    *b1 = d[1];
    *b2 = d[2];
    *b3 = d[3];
  });
}

#undef ZM_READ_REQUEST
