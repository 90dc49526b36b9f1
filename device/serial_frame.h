#pragma once
// The controllers' frame: 0xAA, N, device address, device group, logic group, driver address,
// command, N data bytes, and the sum of every byte but the start byte, modulo 256.
#include <cstdint>

class TZMDataString;

namespace serial_frame {

constexpr uint8_t kStartByte = 0xAA;

// Sum of the bytes at positions 1 .. count-1, modulo 256; 0 for a null buffer.
uint8_t Checksum(TZMDataString* buffer, int32_t count);
void AppendChecksum(TZMDataString* buffer);
// Whether the last byte is the sum of the bytes before it (from position 1); false when empty.
bool CheckChecksum(TZMDataString* buffer);
// Clears out and appends bytes 0 to 6 of a frame.
void BuildHeader(TZMDataString* out, uint8_t start, const uint8_t address[4], uint8_t command, uint8_t dataLength);
// A whole frame: header, data (may be null: no data), checksum.
void BuildFrame(TZMDataString* out, uint8_t start, const uint8_t address[4], uint8_t command, TZMDataString* data);

}  // namespace serial_frame
