/*
 * Supplies the parts shared by the PLC classes: default answers for optional operations, parsing
 * of device names, and conversion of 32-bit values to pairs of 16-bit words. The Block functions
 * build float and 32-bit transfers on the object's own ReadDeviceBlock and WriteDeviceBlock, so a
 * derived class can implement its operations by calling them.
 */
#include "drivers/manipulator/core/plc/plc_interface.h"

#include <bit>
#include <charconv>
#include <vector>

PLCInterface::~PLCInterface() = default;

int PLCInterface::WriteFloat(const AnsiString&, const double*, PLCLine::Lane) { return -1; }
int PLCInterface::ReadFloat(const AnsiString&, double*) { return -1; }
int PLCInterface::ReadFloatArray(const AnsiString&, int, double*) { return -1; }
int PLCInterface::WriteFloatArray(const AnsiString&, int, const double*) { return -1; }
bool PLCInterface::SetHostAddress(const AnsiString&) { return false; }
bool PLCInterface::GetHostAddress(AnsiString*) { return false; }
int PLCInterface::SetPort(unsigned) { return -1; }
int PLCInterface::GetPort() { return -1; }

// Everything after the first character must be a decimal number that fits an int: "D12x" and "D"
// are refused. The letter itself is not checked, and the outputs stay untouched on failure.
bool PLCInterface::ParseDevice(const AnsiString& device, char* letter, int* number) {
  if (device.size() < 2) return false;
  int value = 0;
  const char* first = device.data() + 1;
  const char* last = device.data() + device.size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return false;
  if (letter) *letter = device[0];
  if (number) *number = value;
  return true;
}

AnsiString PLCInterface::OffsetDevice(const AnsiString& device, int offset) {
  char letter = 0;
  int number = 0;
  // A name that does not parse comes back unchanged, so the caller gets no sign of the failure.
  if (!ParseDevice(device, &letter, &number)) return device;
  return AnsiString(1, letter) + std::to_string(number + offset);
}

// The value is narrowed to single precision first, so digits beyond a float are lost. 1.0 has the
// bits 0x3F800000 and gives low 0, high 0x3F80.
void PLCInterface::FloatToWords(double value, int* low, int* high) {
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
  *low = static_cast<int>(bits & 0xFFFF);
  *high = static_cast<int>(bits >> 16);
}

double PLCInterface::WordsToFloat(int low, int high) {
  // The masks drop sign extension: a word delivered as -1 counts as 0xFFFF and cannot spill into
  // the other half.
  const uint32_t bits = (static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF);
  return std::bit_cast<float>(bits);
}

int PLCInterface::BlockWriteFloat(const AnsiString& device, const double* value) {
  if (value == nullptr) return -1;
  int words[2];
  FloatToWords(*value, &words[0], &words[1]);
  return WriteDeviceBlock(device, 2, words);
}

// The value is stored even when the read fails, so the result must be checked before it is used.
// The words start at 0, which reads as 0.0 if the block read leaves them alone.
int PLCInterface::BlockReadFloat(const AnsiString& device, double* value) {
  int words[2] = {0, 0};
  const int result = ReadDeviceBlock(device, 2, words);
  if (value) *value = WordsToFloat(words[0], words[1]);
  return result;
}

int PLCInterface::BlockReadFloatArray(const AnsiString& device, int n, double* values) {
  // Accepts 1 to 49 values; a refused call leaves the output array untouched.
  if (n <= 0 || n >= kMaxFloatArray || values == nullptr) return -1;
  std::vector<int> words(2 * n);
  const int result = ReadDeviceBlock(device, 2 * n, words.data());
  for (int i = 0; i < n; ++i) values[i] = WordsToFloat(words[2 * i], words[2 * i + 1]);
  return result;
}

int PLCInterface::BlockWriteFloatArray(const AnsiString& device, int n, const double* values) {
  if (n <= 0 || n >= kMaxFloatArray || values == nullptr) return -1;
  std::vector<int> words(2 * n);
  for (int i = 0; i < n; ++i) FloatToWords(values[i], &words[2 * i], &words[2 * i + 1]);
  return WriteDeviceBlock(device, 2 * n, words.data());
}

int PLCInterface::BlockReadInt32Array(const AnsiString& device, int n, int* values) {
  if (n <= 0 || n >= kMaxInt32Array || values == nullptr) return -1;
  std::vector<int> words(2 * n);
  const int result = ReadDeviceBlock(device, 2 * n, words.data());
  // The high word is shifted as unsigned and the low word masked, so signed words join correctly:
  // low 1 and high 2 give 131073, low 0xFFFE and high 0xFFFF give -2.
  for (int i = 0; i < n; ++i)
    values[i] = static_cast<int>(static_cast<uint32_t>(words[2 * i + 1]) << 16 | (words[2 * i] & 0xFFFF));
  return result;
}

int PLCInterface::BlockWriteInt32Array(const AnsiString& device, int n, const int* values) {
  if (n <= 0 || n >= kMaxInt32Array || values == nullptr) return -1;
  std::vector<int> words(2 * n);
  for (int i = 0; i < n; ++i) {
    // Both halves are stored as 0 to 65535, also for negatives: -2 becomes 65534 and 65535.
    words[2 * i] = values[i] & 0xFFFF;
    words[2 * i + 1] = static_cast<int>((static_cast<uint32_t>(values[i]) >> 16) & 0xFFFF);
  }
  return WriteDeviceBlock(device, 2 * n, words.data());
}
