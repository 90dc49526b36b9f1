/*
 * Keeps a serial line's parameters in one DCB and translates them to and from dialog texts and INI
 * keys. Access to the DCB goes through the object's lock, and code that needs several values at
 * once takes a copy with GetDCB and works on that. The port's name is not in the DCB; it is the
 * object's name, stored under the PortNo key.
 */
#include "device/tzmcommsettings.h"

#include <cstring>

#include "framework/tzmabstractinifile.h"

namespace {
// The index is the DCB value itself: Odd is 1 as in ODDPARITY, and "1.5" is 1 as in ONE5STOPBITS.
// Reordering either table changes the line settings. The parity choices filled in by InitSettings
// have another order, so a position in that list is not a parity value.
const char* const kParityTexts[] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const kStopBitsTexts[] = {"1", "1.5", "2"};
}  // namespace

TZMCommSettings::TZMCommSettings() { InitSettings(); }

TZMCommSettings::TZMCommSettings(TZMCommSettings& source) {
  // CopyLineValues leaves DCBlength and the XON/XOFF limits alone, so they must be set here first.
  SetLineDefaults();
  CopyLineValues(source);
}

TZMCommSettings::~TZMCommSettings() = default;

void TZMCommSettings::SetLineDefaults() {
  std::memset(&dcb_, 0, sizeof dcb_);
  dcb_.DCBlength = sizeof(DCB);
  dcb_.BaudRate = 9600;
  dcb_.XonLim = 2048;
  dcb_.XoffLim = 512;
  dcb_.ByteSize = 8;
  dcb_.Parity = NOPARITY;
  dcb_.StopBits = ONESTOPBIT;
}

void TZMCommSettings::InitSettings() {
  WriteScope hold(this);
  SetLineDefaults();
  SetName("COM Settings");
  // Emptying the lists first lets InitSettings run again without doubling the choices.
  for (auto* list : {&baudRates_, &parities_, &dataBits_, &stopBits_, &rtsControl_, &dtrControl_}) list->Clear();
  // These are suggestions for a dialog; SetBaudRate accepts other rates as well.
  for (const char* text : {"2400", "7200", "9600", "19200", "28800", "38400", "57600", "115200", "230400", "460800",
                           "921600"})
    baudRates_.Add(text);
  for (const char* text : {"Even", "Odd", "None", "Mark", "Space"}) parities_.Add(text);
  for (const char* text : {"5", "6", "7", "8"}) dataBits_.Add(text);
  for (const char* text : {"1", "1.5", "2"}) stopBits_.Add(text);
  for (const char* text : {"Disabled", "Enabled", "Handshake"}) {
    rtsControl_.Add(text);
    dtrControl_.Add(text);
  }
}

void TZMCommSettings::CopyLineValues(TZMCommSettings& source) {
  // The source is read under its own lock and released before this object is locked, so two
  // objects assigned to each other on two threads do not wait for one another.
  DCB from = source.GetDCB();
  AnsiString name = source.GetName();
  {
    WriteScope hold(this);
    dcb_.BaudRate = from.BaudRate;
    dcb_.Parity = from.Parity;
    dcb_.StopBits = from.StopBits;
    dcb_.ByteSize = from.ByteSize;
    SetDcbDtrControl(dcb_, DcbDtrControl(from));
    SetDcbRtsControl(dcb_, DcbRtsControl(from));
  }
  SetName(name);
}

void TZMCommSettings::Assign(TZMCommSettings* source) {
  if (source && source != this) CopyLineValues(*source);
}

TZMObject* TZMCommSettings::CreateCopy() { return new TZMCommSettings(); }

void TZMCommSettings::SetBaudRate(uint32_t baud) {
  WriteScope hold(this);  // the frame provider reads the record on the device thread
  dcb_.BaudRate = baud;
}

uint32_t TZMCommSettings::GetBaudRate() {
  ReadScope hold(this);
  return dcb_.BaudRate;
}

AnsiString TZMCommSettings::GetBaudRateText() { return std::to_string(GetBaudRate()); }

AnsiString TZMCommSettings::GetParityText() {
  ReadScope hold(this);
  return ParityToText(dcb_.Parity);
}

AnsiString TZMCommSettings::GetStopBitsText() {
  ReadScope hold(this);
  return StopBitsToText(dcb_.StopBits);
}

void TZMCommSettings::SetParityText(AnsiString text) {
  WriteScope hold(this);
  dcb_.Parity = ParityFromText(text);
}

void TZMCommSettings::SetStopBitsText(AnsiString text) {
  WriteScope hold(this);
  dcb_.StopBits = StopBitsFromText(text);
}

DCB TZMCommSettings::GetDCB() {
  ReadScope hold(this);
  return dcb_;
}

void TZMCommSettings::SetDCB(const DCB& dcb) {
  WriteScope hold(this);
  dcb_ = dcb;
}

void TZMCommSettings::SetDataBits(uint8_t bits) {
  WriteScope hold(this);
  dcb_.ByteSize = bits;
}

void TZMCommSettings::SetRtsControl(uint32_t value) {
  WriteScope hold(this);
  SetDcbRtsControl(dcb_, value);
}

void TZMCommSettings::SetDtrControl(uint32_t value) {
  WriteScope hold(this);
  SetDcbDtrControl(dcb_, value);
}

AnsiString TZMCommSettings::ParityToText(uint8_t value) {
  // A value past the table reads as "None", so a odd DCB still gives a text that ParityFromText
  // accepts.
  return value < 5 ? kParityTexts[value] : kParityTexts[0];
}

uint8_t TZMCommSettings::ParityFromText(const AnsiString& text) {
  // The match is exact, including case: "Even" gives 2, while "even" or an unknown text falls
  // through to 0, no parity.
  for (uint8_t i = 0; i < 5; ++i)
    if (text == kParityTexts[i]) return i;
  return 0;
}

AnsiString TZMCommSettings::StopBitsToText(uint8_t value) {
  return value < 3 ? kStopBitsTexts[value] : kStopBitsTexts[0];
}

// Same rule as for parity: "2" gives 2, and an unknown text gives 0, one stop bit.
uint8_t TZMCommSettings::StopBitsFromText(const AnsiString& text) {
  for (uint8_t i = 0; i < 3; ++i)
    if (text == kStopBitsTexts[i]) return i;
  return 0;
}

void TZMCommSettings::SaveParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  // One snapshot serves all keys, so a setter running meanwhile cannot leave the section half old
  // and half new.
  DCB dcb = GetDCB();
  ini->WriteString(section, "PortNo", GetName());
  ini->WriteInteger(section, "BaudRate", static_cast<int>(dcb.BaudRate));
  ini->WriteString(section, "StopBits", StopBitsToText(dcb.StopBits));
  ini->WriteString(section, "Parity", ParityToText(dcb.Parity));
  ini->WriteInteger(section, "RTS", static_cast<int>(DcbRtsControl(dcb)));
  ini->WriteInteger(section, "DTR", static_cast<int>(DcbDtrControl(dcb)));
}

void TZMCommSettings::LoadParameters(AnsiString section, TZMAbstractIniFile* ini) {
  if (!ini) return;
  // Missing keys fall back to 9600 baud, one stop bit and no parity, the same values
  // SetLineDefaults uses.
  AnsiString port = ini->ReadString(section, "PortNo", "");
  int baud = ini->ReadInteger(section, "BaudRate", 9600);
  AnsiString stopBits = ini->ReadString(section, "StopBits", "1");
  AnsiString parity = ini->ReadString(section, "Parity", "None");
  int rts = ini->ReadInteger(section, "RTS", 0);
  int dtr = ini->ReadInteger(section, "DTR", 0);
  SetStopBitsText(stopBits);
  SetParityText(parity);
  SetBaudRate(static_cast<uint32_t>(baud));
  SetName(port);
  // The DCB's RTS and DTR control fields are two bits wide, so the mask keeps 0 to 3: a stored 5
  // becomes 1 and -1 becomes 3.
  SetRtsControl(static_cast<uint32_t>(rts) & 3u);
  SetDtrControl(static_cast<uint32_t>(dtr) & 3u);
  SetBaudRate(static_cast<uint32_t>(baud));
}
