#pragma once
// The base of a measurement recorder, and the services every channel value goes through:
// doubles carried bit for bit in 64-bit integers, numbers typed with either decimal
// separator, and the recording files (description .zci, little-endian data .zcd).
#include <cstdint>

#include "device/tzmacquisitor20channelsinfo.h"
#include "framework/tzmsignal.h"
#include "framework/tzmthread4.h"
#include "framework/zelmar_list.h"

class TZMAbstractAcq20 : public TZMThread4 {
 public:
  TZMAbstractAcq20();
  ~TZMAbstractAcq20() override;

  static double Convert__INT64ToDouble(uint64_t bits);
  static uint64_t ConvertDoubleTo__INT64(double value);
  static bool ConvertAnsiStringToDouble(AnsiString text, double* value);
  static void CheckDecimalSeparator(AnsiString* text);
  // Writes fileName.zci and fileName.zcd (or the pair named by a ".zci" name). False when
  // nothing could be written or a row failed; short rows are filled with zero records.
  static bool WriteDataImmediately(Zelmar::List<Zelmar::List<uint64_t>*>* rows,
                                   Zelmar::List<TZMAcquisitor20ChannelsInfo*>* channels, AnsiString fileName);

  TZMSignal* GetNewDataSavedSignal() { return newDataSaved_; }

 private:
  TZMSignal* newDataSaved_ = nullptr;
};
