// The heating controller's command set against the simulator over a real pseudo-terminal
// (through the Vorlet plug-in) and over loopback TCP: request bytes, decoded replies,
// refused arguments and line faults.
#include <chrono>
#include <cmath>
#include <functional>

#include "device/protocol_errors.h"
#include "kth9_line.h"

namespace {

using kth9test::Transport;
using Protocol = TZMKTH9SerialProtocol;
using Zone = TZMKTH9ProtocolInterface::TZMKTH9Zone;
using State = kth9sim::ControllerState;

class CommandSetTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { line_.Attach(&protocol_, GetParam()); }

  // The command is byte 6 of the frame, and the data runs from byte 7 up to, but not including,
  // the final byte. With no request recorded, it returns no data and leaves the command untouched.
  sim::Bytes LastRequestData(uint8_t* command) {
    auto requests = line_.Sim().Peer().Requests();
    if (requests.empty()) return {};
    const sim::Bytes& frame = requests.back();
    *command = frame[6];
    return sim::Bytes(frame.begin() + 7, frame.end() - 1);
  }

  // Declared before the protocol so that it is destroyed after it: the protocol stays attached to
  // a live line until its own end.
  kth9test::Line line_;
  Protocol protocol_;
};

// The run function calls the protocol and checks the decoded outputs itself. The loop that calls
// it compares the command and data bytes seen by the simulator.
struct CommandCase {
  const char* name;
  uint8_t command;
  sim::Bytes request;  // data bytes expected on the wire
  std::function<void(Protocol&, const State&)> run;
};

// All cases share one controller and run in order: the read commands expect what the set commands
// before them stored. Moving or adding a set command can therefore change what later cases should
// read.
TEST_P(CommandSetTest, EveryCommandOnTheWireAndDecoded) {
  line_.Controller().With([](State& s) {
    auto& z1 = s.zones[0];
    auto& z2 = s.zones[1];
    z1.temperature = 123.44;
    z2.temperature = 1200.0;
    z1.sensorOk = true;
    z2.sensorOk = false;
    z1.interlock = false;
    z2.interlock = true;
    s.powerOk = true;
    s.regulationOk = false;
    s.masterInterlock = true;
    z1.regulatorOn = true;
    z2.fans = true;
    z1.continueHeating = true;
    z1.statusByte = 0x5A;
    z2.statusByte = 0xC3;
    // 7530 seconds, which the times command reports as 125 minutes: the half minute is dropped.
    z1.heatingSeconds = 125 * 60 + 30;
    z2.heatingSeconds = 5999 * 60;
    z2.regulatorOn = true;  // switching it on again keeps its time
    z1.name = "  ABC";
    z2.name = "OVEN ";
    s.text253 = " KTH9 v2.1 ok  ";
    s.text254 = "SN 1234567890";
  });

  // Temperatures travel as tenths, high byte first. Set-points are cut to whole degrees first, so
  // 123.7 becomes 1230, or 0x04CE, while fan temperatures keep one decimal: 45.25 becomes 452, or
  // 0x01C4. Times go as hours and minutes, so 5999 is 99, 59. Times, fan temperatures and ramp
  // rates put zone 2 first, but names put zone 1 first. Names are upper-cased and fill five places
  // each. The split string literal keeps the "fe" of "fen" from being read as part of the
  // hexadecimal escape.
  const CommandCase cases[] = {
      {"regulator on, zone 2", 16, {1, 0, 0, 1},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetRegulatorOn(1, true), 0); }},
      {"set-point 123.7 goes out in whole degrees", 17, {0, 0, 0x04, 0xCE},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetDestinationTemperature(0, 123.7), 0); }},
      {"set-point 1200", 17, {1, 0, 0x2E, 0xE0},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetDestinationTemperature(1, 1200.0), 0); }},
      {"target times, zone 2 first", 18, {99, 59, 2, 30},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetTargetTimes(150, 5999), 0); }},
      {"zone flags", 19, {0x00, 0x01, 0x00, 0x10},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetZoneFlags(1, 0, 0, 0, 0, 1), 0); }},
      {"fan start temperatures, zone 2 first", 20, {0x01, 0xC4, 0x04, 0xD5},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetFanStartTemperatures(123.7, 45.25), 0); }},
      {"continuous times", 22, {0, 0, 1, 1},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetContinuousTimes(61, 0), 0); }},
      {"ramp rates", 23, {0x00, 0x64, 2, 0x00, 0x19, 1},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetRampRates(2.5, 1, 10.0, 2), 0); }},
      {"zone names right-aligned and cut", 24, {' ', 'O', 'V', 'E', 'N', 'C', 'H', 'A', 'M', 'B'},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetZoneNames("oven", "chamber1"), 0); }},
      {"control and non-ASCII characters take one place each", 24, {'?', 'F', 'E', 'N', '?', ' ', ' ', ' ', 'A', 'B'},
       [](Protocol& p, const State&) { EXPECT_EQ(p.SetZoneNames("\xC3\x96" "fen\t", "ab"), 0); }},
      {"save to EEPROM", 25, {0, 0, 0, 0}, [](Protocol& p, const State&) { EXPECT_EQ(p.SaveSettingsToEEPROM(), 0); }},
      {"load from EEPROM", 26, {0, 0, 0, 0}, [](Protocol& p, const State&) { EXPECT_EQ(p.LoadSettingsFromEEPROM(), 0); }},
      {"command 27", 27, {0, 0, 0, 0}, [](Protocol& p, const State&) { EXPECT_EQ(p.SendCommand27(), 0); }},
      {"command 75", 75, {0, 0, 0, 0}, [](Protocol& p, const State&) { EXPECT_EQ(p.SendCommand75(), 0); }},
      {"command 72", 72, {0, 0, 0, 0}, [](Protocol& p, const State&) { EXPECT_EQ(p.SendCommand72(), 0); }},
      {"zone status", 83, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         Zone z1, z2;
         z1.Name = "kept";
         // Starting at 9, a value no flag should have, shows whether each output was really
         // written, including those that must become 0.
         uint8_t power = 9, regulation = 9, master = 9;
         ASSERT_EQ(p.ReadZoneStatus(&z1, &z2, &power, &regulation, &master), 0);
         // The controller holds 123.44, but the reply carries tenths only.
         EXPECT_NEAR(z1.CurrentTemperature, 123.4, 1e-9);
         EXPECT_NEAR(z2.CurrentTemperature, 1200.0, 1e-9);
         EXPECT_EQ(z1.SensorOk, 1);
         EXPECT_EQ(z2.SensorOk, 0);
         EXPECT_EQ(z1.Interlock, 0);
         EXPECT_EQ(z2.Interlock, 1);
         EXPECT_EQ(power, 1);
         EXPECT_EQ(regulation, 0);
         EXPECT_EQ(master, 1);
         EXPECT_EQ(z1.RegulatorOn, 1);
         EXPECT_EQ(z2.RegulatorOn, 1);  // switched on by the first case
         EXPECT_EQ(z1.Fans, 0);
         EXPECT_EQ(z2.Fans, 1);
         EXPECT_EQ(z1.ContinueHeating, 1);
         EXPECT_EQ(z2.ContinueHeating, 0);
         EXPECT_EQ(z1.StatusByte, 0x5A);
         EXPECT_EQ(z2.StatusByte, 0xC3);
         EXPECT_EQ(z1.Name, "kept");  // only the status fields are written
         EXPECT_EQ(z1.TargetTime, 0);
       }},
      {"destination temperatures", 49, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         double z1 = 0, z2 = 0;
         ASSERT_EQ(p.ReadDestinationTemperatures(&z1, &z2), 0);
         EXPECT_NEAR(z1, 123.0, 1e-9);  // the whole degrees sent above
         EXPECT_NEAR(z2, 1200.0, 1e-9);
       }},
      {"times", 50, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         int32_t t1 = 0, t2 = 0, h1 = 0, h2 = 0;
         ASSERT_EQ(p.ReadTimes(&t1, &t2, &h1, &h2), 0);
         EXPECT_EQ(t1, 150);
         EXPECT_EQ(t2, 5999);
         EXPECT_EQ(h1, 125);
         EXPECT_EQ(h2, 5999);
       }},
      {"zone flags read back", 51, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         Zone z1, z2;
         // Preset to 7 so that the expected 0 proves the field was written, not merely left alone.
         z1.AutoStartAfterNoInterlock = 7;
         ASSERT_EQ(p.ReadZoneFlags(&z1, &z2), 0);
         EXPECT_EQ(z1.AutoStartAfterPowerFailure, 1);
         EXPECT_EQ(z2.AutoStartAfterPowerFailure, 0);
         EXPECT_EQ(z1.AutoStartAfterNoInterlock, 0);
         EXPECT_EQ(z2.AutoStartAfterNoInterlock, 0);
         EXPECT_EQ(z1.RegulatorMode, 0);
         EXPECT_EQ(z2.RegulatorMode, 1);
       }},
      {"fan start temperatures read back", 52, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         double z1 = 0, z2 = 0;
         ASSERT_EQ(p.ReadFanStartTemperatures(&z1, &z2), 0);
         EXPECT_NEAR(z1, 123.7, 1e-9);
         // 45.25 was sent as 452 tenths, so the lost hundredths do not come back.
         EXPECT_NEAR(z2, 45.2, 1e-9);
       }},
      {"continuous times read back", 54, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         // Preset to -1 because one of the expected answers is 0.
         int32_t z1 = -1, z2 = -1;
         ASSERT_EQ(p.ReadContinuousTimes(&z1, &z2), 0);
         EXPECT_EQ(z1, 61);
         EXPECT_EQ(z2, 0);
       }},
      {"ramp rates read back", 55, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         double r1 = 0, r2 = 0;
         int32_t u1 = -1, u2 = -1;
         ASSERT_EQ(p.ReadRampRates(&r1, &u1, &r2, &u2), 0);
         EXPECT_NEAR(r1, 2.5, 1e-9);
         EXPECT_EQ(u1, 1);
         EXPECT_NEAR(r2, 10.0, 1e-9);
         EXPECT_EQ(u2, 2);
       }},
      {"zone names read back as padded", 56, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         AnsiString z1, z2;
         ASSERT_EQ(p.ReadZoneNames(&z1, &z2), 0);
         // The later of the two name cases is the one stored. The first letter is two bytes in
         // UTF-8 but gives a single question mark, and the tab gives another, so the name fills
         // its five places exactly.
         EXPECT_EQ(z1, "?FEN?");
         EXPECT_EQ(z2, "   AB");
       }},
      {"text 253 with its spaces", 253, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         AnsiString text;
         ASSERT_EQ(p.ReadText253(&text), 0);
         EXPECT_EQ(text, " KTH9 v2.1 ok  ");
       }},
      {"bytes 253", 253, {0, 0, 0, 0},
       [](Protocol& p, const State&) {
         // Uses the same command as the text before it, but hands back the first four bytes of the
         // reply as numbers.
         int32_t b[4] = {};
         ASSERT_EQ(p.ReadBytes253(&b[0], &b[1], &b[2], &b[3]), 0);
         EXPECT_EQ(b[0], ' ');
         EXPECT_EQ(b[1], 'K');
         EXPECT_EQ(b[3], 'H');
       }},
      {"text 254", 254, sim::Bytes(13, 0),
       [](Protocol& p, const State&) {
         // This request carries thirteen zero bytes instead of four, as many as the text has
         // characters.
         AnsiString text;
         ASSERT_EQ(p.ReadText254(&text), 0);
         EXPECT_EQ(text, "SN 1234567890");
       }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly one more request may appear per case, so a hidden repeat or an additional query
    // fails the test.
    size_t before = line_.Sim().Peer().RequestCount();
    c.run(protocol_, line_.Controller().State());
    EXPECT_EQ(line_.Sim().Peer().RequestCount(), before + 1);
    // No case uses command 0, so this start value fails the comparison if no request was recorded.
    uint8_t command = 0;
    EXPECT_EQ(LastRequestData(&command), c.request);
    EXPECT_EQ(command, c.command);
  }
  EXPECT_EQ(line_.Controller().MalformedRequests(), 0u);
  // The names went through the controller: what it stored is what was sent.
  EXPECT_EQ(line_.Controller().State().zones[0].name, "?FEN?");
}

TEST_P(CommandSetTest, RefusedArgumentsSendNothing) {
  // Most rows sit just beyond a limit. Times stop at 5999 minutes, the last that fits 99 hours 59.
  // A fan temperature of 6553.6 is 65536 tenths, one more than a 16-bit word holds, and 256 is one
  // more than a byte holds. NaN compares false with both bounds, so a check that only looks for
  // values too small or too large would let it through.
  const std::pair<const char*, std::function<int(Protocol&)>> cases[] = {
      {"zone 2", [](Protocol& p) { return p.SetRegulatorOn(2, true); }},
      {"negative zone", [](Protocol& p) { return p.SetDestinationTemperature(-1, 20.0); }},
      {"set-point 1200.1", [](Protocol& p) { return p.SetDestinationTemperature(0, 1200.1); }},
      {"negative set-point", [](Protocol& p) { return p.SetDestinationTemperature(0, -0.5); }},
      {"NaN set-point", [](Protocol& p) { return p.SetDestinationTemperature(0, std::nan("")); }},
      {"6000 minutes", [](Protocol& p) { return p.SetTargetTimes(0, 6000); }},
      {"negative minutes", [](Protocol& p) { return p.SetContinuousTimes(-1, 0); }},
      {"fan start beyond a word", [](Protocol& p) { return p.SetFanStartTemperatures(6553.6, 20.0); }},
      {"negative ramp", [](Protocol& p) { return p.SetRampRates(-1.0, 0, 1.0, 0); }},
      {"ramp units beyond a byte", [](Protocol& p) { return p.SetRampRates(1.0, 256, 1.0, 0); }},
      {"null status output", [](Protocol& p) {
         // One missing output among five is enough for refusal, and it must be noticed before the
         // request goes out.
         Zone z;
         uint8_t f = 0;
         return p.ReadZoneStatus(&z, &z, &f, nullptr, &f);
       }},
      {"null name output", [](Protocol& p) { AnsiString s; return p.ReadZoneNames(&s, nullptr); }},
      {"null text", [](Protocol& p) { return p.ReadText254(nullptr); }},
  };
  uint32_t lastError = protocol_.GetLastError();
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run(protocol_), 1);
  }
  EXPECT_EQ(line_.Sim().Peer().RequestCount(), 0u);
  EXPECT_EQ(protocol_.GetLastError(), lastError);  // refusals leave the last error alone
}

TEST_P(CommandSetTest, LineFaultsFailAndKeepOutputs) {
  // The value -7 differs from the 150 and 200 the controller reports, so a failed read that wrote
  // anything would show. The outputs are checked once, after the whole series of faults.
  double z1 = -7, z2 = -7;
  line_.Sim().CorruptReplies(1);
  EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
  EXPECT_EQ(protocol_.GetLastError(), proto_error::kChecksum);
  line_.Sim().TruncateReplies(1);
  EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);

  // A well-framed reply with too few data bytes is no answer either.
  line_.Sim().Peer().SetResponder([](uint8_t, const sim::Bytes&) { return sim::Bytes{0x01, 0x02}; });
  EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
  EXPECT_EQ(protocol_.GetLastError(), proto_error::kChecksum);
  // Puts the controller back as the source of replies, since the remaining steps need its real
  // answers. It is captured by reference and belongs to the fixture's line, which outlives the
  // calls.
  line_.Sim().Peer().SetResponder([&controller = line_.Controller()](uint8_t command, const sim::Bytes& data) {
    return controller.Handle(command, data);
  });

  // The reply names command 50 while the read sent 49, so it belongs to another request and must
  // not be decoded.
  sim::PeerAction other;
  other.kind = sim::PeerAction::Kind::EchoOther;
  other.echoCommand = 50;
  line_.Sim().Peer().QueueAction(other);
  EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);

  line_.Sim().SetSilent(true);
  EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
  EXPECT_NE(protocol_.GetLastError(), 0u);
  EXPECT_EQ(z1, -7);
  EXPECT_EQ(z2, -7);

  line_.Sim().SetSilent(false);
  // TCP closed its socket on the silence and connects again on the next transaction.
  int result = protocol_.ReadDestinationTemperatures(&z1, &z2);
  // Only TCP gets a second attempt. The serial line has to answer on the first read after the
  // silence ends.
  if (result != 0 && GetParam() == Transport::Tcp) result = protocol_.ReadDestinationTemperatures(&z1, &z2);
  EXPECT_EQ(result, 0);
  EXPECT_NEAR(z1, 150.0, 1e-9);
  EXPECT_NEAR(z2, 200.0, 1e-9);

  // The connection drops: the pseudo-terminal vanishes and comes back, or the TCP client is cut.
  if (GetParam() == Transport::Serial) {
    // The read made while the terminal is gone must fail, and the first one after its return must
    // succeed without attaching the protocol again.
    line_.Sim().Vanish();
    EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
    std::string error;
    ASSERT_TRUE(line_.Sim().Return(&error)) << error;
    EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 0);
  } else {
    line_.Sim().DropTcpClient();
    EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
    EXPECT_EQ(protocol_.GetLastError(), proto_error::kNoConnection);
    int failures = 0;
    // The counter rises only on a failed read, and the loop gives up at the third. A count below 3
    // therefore means that some read was answered.
    while (protocol_.ReadDestinationTemperatures(&z1, &z2) != 0 && ++failures < 3) {
    }
    EXPECT_LT(failures, 3);  // one transaction to connect again, then answers
  }
}

// A controller that never answers, with the read time-out at the documented 50 and 250 ms: the
// command fails as "no reply", and not before its one try waited the whole time-out (a loaded
// machine may make it later, never sooner).
TEST_P(CommandSetTest, ASilentControllerFailsOnlyAfterTheReadTimeOut) {
  // The time-outs are changed on the protocol's own record, so they apply from the next
  // transaction on.
  TZMFrameData* record = protocol_.GetFrameData();
  ASSERT_NE(record, nullptr);
  for (const uint32_t timeOut : {50u, 250u}) {
    SCOPED_TRACE(timeOut);
    double z1 = -7, z2 = -7;
    // The line answers first (given time, on a loaded machine): over TCP a silence closed the socket,
    // and a transaction connects again.
    record->SetReadTimeout(5000);
    line_.Sim().SetSilent(false);
    int answered = 1;
    // Stops at the first answer, with at most three attempts.
    for (int i = 0; i < 3 && answered != 0; ++i) answered = protocol_.ReadDestinationTemperatures(&z1, &z2);
    ASSERT_EQ(answered, 0);
    line_.Sim().SetSilent(true);
    // Shortened only after the line has answered, so the measured read starts from a working
    // connection and its time is spent waiting for the reply.
    record->SetReadTimeout(timeOut);
    // The successful read above has overwritten both outputs, so they are reset before checking
    // that the failing one leaves them alone.
    z1 = z2 = -7;
    // A steady clock does not jump when the system time is adjusted, which the exact lower bound
    // below depends on.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(protocol_.ReadDestinationTemperatures(&z1, &z2), 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(protocol_.GetLastError(), proto_error::kNoReply);
    EXPECT_GE(elapsed, std::chrono::milliseconds(timeOut));
    // The generous 30 seconds only catch a read that hangs. The lower bound is the real check.
    EXPECT_LT(elapsed, std::chrono::milliseconds(timeOut) + std::chrono::seconds(30));
    EXPECT_EQ(z1, -7);
  }
}

// Runs every test of the fixture once per transport, with Pty or Tcp in its name to show which one
// failed.
INSTANTIATE_TEST_SUITE_P(Transports, CommandSetTest, ::testing::Values(Transport::Serial, Transport::Tcp),
                         [](const auto& info) { return info.param == Transport::Serial ? "Pty" : "Tcp"; });

// With no line attached, commands fail with result 1, the same value as for refused arguments. The
// last error is what tells the two apart, since a refusal does not set it.
TEST(CommandSetWithoutProvider, EveryCommandFails) {
  Protocol protocol;
  double a = 0, b = 0;
  EXPECT_EQ(protocol.SetRegulatorOn(0, true), 1);
  EXPECT_EQ(protocol.ReadDestinationTemperatures(&a, &b), 1);
  EXPECT_EQ(protocol.GetLastError(), proto_error::kNoConnection);
}

TEST(CommandSetDefaults, HeaderBytesAndRecord) {
  Protocol protocol;
  EXPECT_EQ(protocol.GetDeviceAddress(), 200);
  EXPECT_EQ(protocol.GetSerialProtocol()->GetDeviceGroup(), 177);
  EXPECT_EQ(protocol.GetSerialProtocol()->GetDeviceLogicGroup(), 200);
  EXPECT_EQ(protocol.GetSerialProtocol()->GetDriverAddress(), 1);
  EXPECT_EQ(protocol.GetName(), "TCP and COM Protocol");
  // The pause, the time-outs and the line settings are reached through the derived record type.
  // The cast gives null for another type, so the test stops there before using it.
  auto* record = dynamic_cast<TZMCommData*>(protocol.GetFrameData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetPortPause(), 20u);
  EXPECT_EQ(record->GetReadTimeout(), 600u);
  EXPECT_EQ(record->GetWriteTimeout(), 400u);
  EXPECT_EQ(record->GetCommSettings()->GetName(), "None");
  EXPECT_EQ(record->GetCommSettings()->GetBaudRate(), 57600u);
  EXPECT_EQ(protocol.GetSerialProtocol()->GetProtocolRetryNo(), 1u);
}

}  // namespace
