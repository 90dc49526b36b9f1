#pragma once
#include "drivers/manipulator/core/plc/plc_unit.h"

// The Q03UDE PLC over Ethernet. Its composite operations hold the lock across their calls.
class TZMQ03UDE_ETH : public PLCUnit {
 public:
  // The address the link has until the configuration gives the PLC's own.
  static constexpr const char* kDefaultHostAddress = "192.168.3.39";

  TZMQ03UDE_ETH();
  ~TZMQ03UDE_ETH() override;

  int ReadInt32Array(const AnsiString& device, int n, int* values) override;
  int WriteInt32Array(const AnsiString& device, int n, const int* values) override;
  int WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane = PLCLine::kInTurn) override;
  int ReadFloat(const AnsiString& device, double* value) override;
  int ReadFloatArray(const AnsiString& device, int n, double* values) override;
  int WriteFloatArray(const AnsiString& device, int n, const double* values) override;
  bool SetHostAddress(const AnsiString& address) override;
  bool GetHostAddress(AnsiString* address) override;

 protected:
  AnsiString OpenErrorText(int code) override;
};
