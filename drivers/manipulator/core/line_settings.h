#pragma once
#include <cstdint>

namespace Zelmar {

// What one axis asks of its serial line: rate, framing and handshakes (all handshakes off).
struct LineSettings {
  enum Parity : uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
  enum StopBits : uint8_t { OneStopBit = 0, One5StopBits = 1, TwoStopBits = 2 };

  uint32_t baudRate = 56000;
  uint8_t byteSize = 8;
  Parity parity = NoParity;
  StopBits stopBits = OneStopBit;
  bool parityCheck = false;  // check incoming parity
  bool ctsFlow = false;      // hardware handshake
  bool xonXoff = false;      // software handshake
  bool dtrEnable = false;    // DTR and RTS stay low
  bool rtsEnable = false;

  bool operator==(const LineSettings&) const = default;
};

}  // namespace Zelmar
