#pragma once
// One set of operations on named PLC devices ("D1654", "M8338"), whatever the PLC. Results are
// the control's own codes (0 success) or -1 when the operation cannot be attempted. The writes a
// stop makes carry the stop's lane (PLCLine): they go to the PLC before the calls waiting there.
#include <cstdint>

#include "drivers/manipulator/core/plc/plc_line.h"
#include "platform/win_types.h"

class PLCInterface {
 public:
  // Limits of the composite operations: counts at or above them are refused without a call.
  static constexpr int kMaxFloatArray = 50;
  static constexpr int kMaxInt32Array = 200;

  virtual ~PLCInterface();

  virtual int Open(bool showError) = 0;
  virtual int Close() = 0;
  virtual int ReadDeviceBlock(const AnsiString& device, int count, int* words) = 0;
  virtual int WriteDeviceBlock(const AnsiString& device, int count, const int* words) = 0;
  virtual int ReadDeviceBlock2(const AnsiString& device, int count, short* words) = 0;
  virtual int WriteDeviceBlock2(const AnsiString& device, int count, const short* words) = 0;
  virtual int SetDevice2(const AnsiString& device, short value, PLCLine::Lane lane = PLCLine::kInTurn) = 0;
  virtual int GetDevice2(const AnsiString& device, short* value) = 0;
  // n 32-bit values from 2n devices, low word first.
  virtual int ReadInt32Array(const AnsiString& device, int n, int* values) = 0;
  virtual int WriteInt32Array(const AnsiString& device, int n, const int* values) = 0;
  // One 32-bit IEEE float in two devices, low word first.
  virtual int WriteFloat(const AnsiString& device, const double* value, PLCLine::Lane lane = PLCLine::kInTurn);
  virtual int ReadFloat(const AnsiString& device, double* value);
  virtual int ReadFloatArray(const AnsiString& device, int n, double* values);
  virtual int WriteFloatArray(const AnsiString& device, int n, const double* values);
  virtual bool SetHostAddress(const AnsiString& address);
  virtual bool GetHostAddress(AnsiString* address);
  virtual int SetPort(unsigned port);
  virtual int GetPort();

  // A device name: a letter and a decimal number. False when the number does not parse.
  static bool ParseDevice(const AnsiString& device, char* letter, int* number);
  // The device n places after this one ("D1570", 1 -> "D1571").
  static AnsiString OffsetDevice(const AnsiString& device, int offset);
  // A float's bit pattern as two 16-bit words and back.
  static void FloatToWords(double value, int* low, int* high);
  static double WordsToFloat(int low, int high);

 protected:
  // The composite operations over this object's own block read and write.
  int BlockWriteFloat(const AnsiString& device, const double* value);
  int BlockReadFloat(const AnsiString& device, double* value);
  int BlockReadFloatArray(const AnsiString& device, int n, double* values);
  int BlockWriteFloatArray(const AnsiString& device, int n, const double* values);
  int BlockReadInt32Array(const AnsiString& device, int n, int* values);
  int BlockWriteInt32Array(const AnsiString& device, int n, const int* values);
};
