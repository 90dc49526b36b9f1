#pragma once
#include "platform/serial_port.h"

namespace Zelmar {

// What one axis asks of its serial line: 56000 baud, 8 data bits, no parity, one stop bit,
// all handshakes off, DTR and RTS low.
struct LineSettings : platform::SerialSettings {
  LineSettings() { baudRate = 56000; }
  bool operator==(const LineSettings&) const = default;
};

}  // namespace Zelmar
