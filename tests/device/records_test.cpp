// Transaction records, COM settings and the protocol container: copies, defaults, texts and
// the INI keys they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/tzmcommdata.h"
#include "device/tzmprotocolcontainer.h"
#include "framework/tzminifile.h"

namespace {

// Pins down what transaction records, COM settings and the protocol container copy, default to and
// store. The copy constructor and the assignment of a record carry different sets of fields, so
// both are tested field by field. A TZMCommData has its own COM settings, and the container hands
// its address and retry count to both the serial and the TCP protocol. The INI tests save to or
// load from a TZMIniFile, where nested objects use longer section names such as "S_PC_TCP_TCP".
TEST(FrameData, FailedFlagAndCopies) {
  TZMFrameData record;
  EXPECT_EQ(record.GetName(), "Frame Data");
  EXPECT_EQ(record.GetReadTimeout(), 0u);
  record.SetLastError(5);
  EXPECT_TRUE(record.GetFailed());
  record.ClearLastError();
  // ClearLastError resets the code but not the failed flag, so a failure can still be seen
  // afterwards. SetLastError(0) is what clears the flag.
  EXPECT_TRUE(record.GetFailed());
  EXPECT_EQ(record.GetLastError(), 0u);
  record.SetLastError(0);
  EXPECT_FALSE(record.GetFailed());
  EXPECT_TRUE(record.FGetReceiveEndPattern());

  TZMDataString bytes;
  bytes.AddByte(1);
  record.SetSendBuffer(&bytes);
  bytes.AddByte(2);
  // The record took its own copy of the bytes, so the byte added to the source afterwards does not
  // show up.
  EXPECT_EQ(record.GetSendBuffer()->GetLength(), 1);

  record.SetPortPause(20);
  record.SetLastError(7);
  record.SetAborted(true);
  TZMFrameData copy(record);
  EXPECT_EQ(copy.GetPortPause(), 20u);
  EXPECT_EQ(copy.GetLastError(), 7u);
  // The copy has error code 7 but not the failed or aborted flag, so in a copy a non-zero code
  // does not imply GetFailed.
  EXPECT_FALSE(copy.GetFailed());
  EXPECT_FALSE(copy.GetAborted());
  EXPECT_EQ(copy.GetSendBuffer()->GetLength(), 1);

  TZMFrameData assigned;
  assigned.SetPortPause(3);
  assigned = record;
  // Assignment takes the error code but not the port pause: the 3 stays and the 20 is not copied.
  EXPECT_EQ(assigned.GetPortPause(), 3u);
  EXPECT_EQ(assigned.GetLastError(), 7u);
  EXPECT_FALSE(assigned.GetAborted());
}

TEST(CommData, SettingsOwnedCopiedAndAssigned) {
  TZMCommData record;
  EXPECT_EQ(record.GetReadTimeout(), 100u);
  EXPECT_EQ(record.GetWriteTimeout(), 100u);
  TZMCommSettings* settings = record.GetCommSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(record.GetContainedObjectList()->Contains(settings));
  settings->SetName("COM4");
  settings->SetBaudRate(57600);
  record.SetPortPause(20);

  TZMCommData copy(record);
  ASSERT_NE(copy.GetCommSettings(), nullptr);
  // Each record deletes its settings, so a copy that shared the pointer would lead to a double
  // delete.
  EXPECT_NE(copy.GetCommSettings(), settings);
  EXPECT_EQ(copy.GetCommSettings()->GetName(), "COM4");
  EXPECT_EQ(copy.GetCommSettings()->GetBaudRate(), 57600u);
  EXPECT_EQ(copy.GetPortPause(), 20u);

  TZMCommData other;
  other = record;
  EXPECT_EQ(other.GetCommSettings()->GetName(), "COM4");
  // The pause of 20 is left behind here, although the copy constructor above took it.
  EXPECT_EQ(other.GetPortPause(), 0u);

  // Either side without COM settings: the assignment skips them.
  TZMPortSettings plain;
  TZMCommData bare;
  // Kept because SetPortSettings only swaps the pointer; the old settings stay alive and are
  // needed again at the end.
  TZMCommSettings* own = bare.GetCommSettings();
  bare.SetPortSettings(&plain);
  // The new settings are port settings but not COM settings, so there are none to return.
  EXPECT_EQ(bare.GetCommSettings(), nullptr);
  bare = record;
  other = bare;
  EXPECT_EQ(other.GetCommSettings()->GetName(), "COM4");
  bare.SetPortSettings(own);  // give it back before the record deletes its settings
}

TEST(CommSettings, DefaultsTextsAndCopies) {
  TZMCommSettings s;
  EXPECT_EQ(s.GetName(), "COM Settings");
  DCB dcb = s.GetDCB();
  EXPECT_EQ(dcb.DCBlength, 28u);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, 0);
  EXPECT_EQ(dcb.StopBits, 0);
  EXPECT_EQ(dcb.XonLim, 2048);
  EXPECT_EQ(dcb.XoffLim, 512);
  EXPECT_EQ(dcb.Flags, 0u);
  EXPECT_EQ(s.GetBaudRateList()->Count(), 11);
  EXPECT_EQ(s.GetParityList()->Get(0), "Even");

  s.SetParityText("Even");
  EXPECT_EQ(s.GetDCB().Parity, 2);
  s.SetParityText("even");
  // The text is matched with its case. "even" is unknown and falls back to 0, no parity, instead
  // of keeping the 2 set before.
  EXPECT_EQ(s.GetDCB().Parity, 0);
  s.SetStopBitsText("1.5");
  // In a DCB the value 1 means 1.5 stop bits; 0 is one and 2 is two.
  EXPECT_EQ(s.GetDCB().StopBits, 1);
  DCB odd = s.GetDCB();
  odd.StopBits = 7;
  s.SetDCB(odd);
  // 7 is none of the three stop bit values, and its text falls back to "1".
  EXPECT_EQ(s.GetStopBitsText(), "1");

  s.SetName("COM9");
  s.SetBaudRate(57600);
  TZMCommSettings copy(s);
  EXPECT_EQ(copy.GetName(), "COM9");
  EXPECT_EQ(copy.GetBaudRate(), 57600u);
  // A copy takes the values but not the list of choices, which has 11 entries in a new object.
  EXPECT_EQ(copy.GetBaudRateList()->Count(), 0);
  TZMObject* fresh = s.CreateCopy();
  // CreateCopy returns a new object with defaults, 9600 and not 57600, and the caller has to
  // delete it.
  EXPECT_EQ(static_cast<TZMCommSettings*>(fresh)->GetBaudRate(), 9600u);
  delete fresh;
}

TEST(CommSettings, IniRoundTripAndDefaults) {
  TZMIniFile ini("");
  TZMCommSettings s;
  s.SetName("COM3");
  s.SetBaudRate(115200);
  s.SetParityText("Mark");
  s.SetStopBitsText("2");
  s.SetRtsControl(2);
  s.SetDtrControl(1);
  s.SaveParameters("Port", &ini);
  EXPECT_EQ(ini.ReadString("Port", "PortNo", ""), "COM3");
  EXPECT_EQ(ini.ReadString("Port", "Parity", ""), "Mark");
  TZMCommSettings back;
  back.LoadParameters("Port", &ini);
  DCB dcb = back.GetDCB();
  EXPECT_EQ(back.GetName(), "COM3");
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.Parity, MARKPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_EQ(DcbRtsControl(dcb), 2u);
  EXPECT_EQ(DcbDtrControl(dcb), 1u);

  TZMCommSettings empty;
  empty.LoadParameters("Nothing", &ini);
  // Loading from a section without keys still overwrites the name: the default "COM Settings"
  // becomes empty.
  EXPECT_EQ(empty.GetName(), "");
  EXPECT_EQ(empty.GetBaudRate(), 9600u);
  ini.WriteInteger("Six", "RTS", 6);
  empty.LoadParameters("Six", &ini);
  // RTS control is a two-bit field in the DCB, so of 6 (binary 110) only the low bits 10 remain,
  // which is 2.
  EXPECT_EQ(DcbRtsControl(empty.GetDCB()), 2u);
}

TEST(ProtocolContainer, ChoiceAddressesAndKeys) {
  TZMProtocolContainer c;
  EXPECT_EQ(c.GetFrameData(), nullptr);
  c.SetFrameData(nullptr);
  TZMFrameData record;
  c.SetFrameData(&record);
  EXPECT_EQ(c.GetFrameData(), &record);
  EXPECT_EQ(c.GetSerialProtocol()->GetFrameData(), &record);

  c.SetDeviceAddress(200);
  EXPECT_EQ(c.GetDeviceAddress(), 200);
  c.GetTCPProtocol()->BuildHeader(&record, 0x10, 0);
  // Offset 2 is the device address, after 0xAA and the data count. Finding 200 there in both
  // headers shows that both protocols received it.
  EXPECT_EQ(record.GetSendBuffer()->GetItem(2), 200);
  c.GetSerialProtocol()->BuildHeader(&record, 0x10, 0);
  EXPECT_EQ(record.GetSendBuffer()->GetItem(2), 200);
  c.SetProtocolRetryNo(1);
  EXPECT_EQ(c.GetSerialProtocol()->GetProtocolRetryNo(), 1u);
  EXPECT_EQ(c.GetTCPProtocol()->GetProtocolRetryNo(), 1u);

  TZMIniFile ini("");
  c.SetCommunicationType(1);
  c.SaveParameters("S", &ini);
  EXPECT_EQ(ini.ReadInteger("S", "CommunicationType", -1), 1);
  EXPECT_EQ(ini.ReadInteger("S_PC_TCP", "CommunicationType", -1), 1);
  EXPECT_EQ(ini.ReadString("S_PC_TCP_TCP", "TCPPort", ""), "1025");
  EXPECT_EQ(ini.ReadInteger("S", "SerialProtocolDeviceAddress", -1), 200);

  ini.WriteInteger("L", "CommunicationType", 0);
  ini.WriteInteger("L_PC_TCP", "CommunicationType", 1);
  ini.WriteInteger("L", "SerialProtocolDeviceAddress", 42);
  TZMProtocolContainer loaded;
  loaded.LoadParameters("L", &ini);
  // The section "L" says 0 and "L_PC_TCP" says 1, so the nested section decides.
  EXPECT_EQ(loaded.GetCommunicationType(), 1);
  EXPECT_EQ(loaded.GetSerialProtocol()->GetDeviceAddress(), 42);  // handed to both protocols
  EXPECT_EQ(loaded.GetTCPProtocol()->GetDeviceAddress(), 42);
  // Without a stored port, loading gives 1024, whereas a new container saves 1025 as seen above.
  EXPECT_EQ(loaded.GetTCPProtocol()->GetTCPFrame()->GetPort(), 1024);
  loaded.SetCommunicationType(2);
  loaded.LoadParameters("Missing", &ini);
  // Unlike the COM settings, a missing section leaves the communication type as it was.
  EXPECT_EQ(loaded.GetCommunicationType(), 2);
}

}  // namespace
