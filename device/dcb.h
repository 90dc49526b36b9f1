#pragma once
// The serial line settings record of a COM port, laid out as the Win32 DCB (28 bytes), with
// the flag word read through masks instead of compiler-dependent bit-fields.
#include <cstdint>

struct DCB {
  uint32_t DCBlength;
  uint32_t BaudRate;
  uint32_t Flags;  // fBinary .. fAbortOnError, see the Dcb* accessors
  uint16_t wReserved;
  uint16_t XonLim;
  uint16_t XoffLim;
  uint8_t ByteSize;
  uint8_t Parity;
  uint8_t StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  uint16_t wReserved1;
};
static_assert(sizeof(DCB) == 28, "DCB keeps the 28-byte Win32 layout");

enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
enum : uint32_t { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
enum : uint32_t { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2, RTS_CONTROL_TOGGLE = 3 };

// Bit positions of the flag word, as Win32 packs them.
enum : uint32_t {
  DCB_fBinary = 1u << 0,
  DCB_fParity = 1u << 1,
  DCB_fOutxCtsFlow = 1u << 2,
  DCB_fOutxDsrFlow = 1u << 3,
  DCB_fDtrControlShift = 4,  // two bits
  DCB_fDsrSensitivity = 1u << 6,
  DCB_fTXContinueOnXoff = 1u << 7,
  DCB_fOutX = 1u << 8,
  DCB_fInX = 1u << 9,
  DCB_fErrorChar = 1u << 10,
  DCB_fNull = 1u << 11,
  DCB_fRtsControlShift = 12,  // two bits
  DCB_fAbortOnError = 1u << 14,
};

inline uint32_t DcbDtrControl(const DCB& dcb) { return (dcb.Flags >> DCB_fDtrControlShift) & 3u; }
inline uint32_t DcbRtsControl(const DCB& dcb) { return (dcb.Flags >> DCB_fRtsControlShift) & 3u; }
inline void SetDcbDtrControl(DCB& dcb, uint32_t value) {
  dcb.Flags = (dcb.Flags & ~(3u << DCB_fDtrControlShift)) | ((value & 3u) << DCB_fDtrControlShift);
}
inline void SetDcbRtsControl(DCB& dcb, uint32_t value) {
  dcb.Flags = (dcb.Flags & ~(3u << DCB_fRtsControlShift)) | ((value & 3u) << DCB_fRtsControlShift);
}
