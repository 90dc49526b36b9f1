#pragma once
#include "drivers/manipulator/core/plc/plc_unit.h"

// The FX3U PLC over a serial line.
class TZMFX3UCOM : public PLCUnit {
 public:
  TZMFX3UCOM();
  ~TZMFX3UCOM() override;

  int ReadFloatArray(const AnsiString& device, int n, double* values) override;
  // Ports 1 to 253.
  int SetPort(unsigned port) override;
  int GetPort() override;

 protected:
  AnsiString OpenErrorText(int code) override;
};
