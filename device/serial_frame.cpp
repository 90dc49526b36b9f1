/*
 * Builds and checks the controllers' frames. BuildFrame lays down the header, adds the data and
 * closes with the sum; CheckChecksum runs the same sum over a finished frame.
 */
#include "device/serial_frame.h"

#include "device/tzmdatastring.h"

namespace serial_frame {

uint8_t Checksum(TZMDataString* buffer, int32_t count) {
  if (!buffer) return 0;
  uint32_t sum = 0;
  // Position 0, the start byte, stays out: AA 02 01 01 01 01 10 05 06 sums to 0x21.
  for (int32_t i = 1; i < count; ++i) {
    int32_t b = buffer->GetItem(i);
    if (b >= 0) sum += static_cast<uint32_t>(b);
  }
  return static_cast<uint8_t>(sum);
}

void AppendChecksum(TZMDataString* buffer) {
  if (buffer) buffer->AddByte(Checksum(buffer, buffer->GetLength()));
}

bool CheckChecksum(TZMDataString* buffer) {
  if (!buffer) return false;
  int32_t length = buffer->GetLength();
  if (length == 0) return false;
  return buffer->Last() == Checksum(buffer, length - 1);
}

void BuildHeader(TZMDataString* out, uint8_t start, const uint8_t address[4], uint8_t command, uint8_t dataLength) {
  out->Clear();
  out->AddByte(start);
  out->AddByte(dataLength);
  for (int i = 0; i < 4; ++i) out->AddByte(address[i]);
  out->AddByte(command);
}

void BuildFrame(TZMDataString* out, uint8_t start, const uint8_t address[4], uint8_t command, TZMDataString* data) {
  int32_t n = data ? data->GetLength() : 0;
  // The length field is one byte, so the data must not exceed 255 bytes.
  BuildHeader(out, start, address, command, static_cast<uint8_t>(n));
  if (data) out->AddDataString(data);
  AppendChecksum(out);
}

}  // namespace serial_frame
