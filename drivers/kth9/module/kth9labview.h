#pragma once
// The adapter behind the C interface: receives the device's channel values and status word and
// emits the callers' settings; the exported functions read its fields under its lock.
#include <cstdint>

#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"

class TZMDriverDLL;

class KTH9LabVIEW : public TZMObject {
 public:
  struct ZoneValues {
    int32_t currentTemp = 0;
    int32_t heatingTime = 0;
    uint8_t regulatorOn = 0;
    int32_t regulatorMode = 0;  // 1 timer, 2 manual
    int32_t destinationTemp = 0;
    int32_t targetTime = 0;
  };

  KTH9LabVIEW();
  ~KTH9LabVIEW() override;

  void SetDriver(TZMDriverDLL* driver);
  TZMDriverDLL* GetDriver();
  // Zone 0 or 1; any other gives empty values.
  ZoneValues GetZone(int zone);
  uint64_t GetStatusWord();
  bool HasStatus();
  bool IsCommunicationGood();

  TZMSignal2<int, bool>* HeatingRegulatorMode;
  TZMSignal2<int, bool>* HeatingRegulatorOn;
  TZMSignal2<int, double>* DestinationTemp;
  TZMSignal2<int, double>* HeatingTime;

  void OnMeasureDataList(TZMList<int64_t*>* values);
  void OnStatus(uint64_t status);

 private:
  TZMDriverDLL* driver_ = nullptr;
  TZMSlot1<TZMList<int64_t*>*>* measureDataList_;
  TZMSlot1<uint64_t>* status_;
  ZoneValues zones_[2];
  uint64_t statusWord_ = 0;
  bool hasStatus_ = false;
  bool communicationGood_ = false;
};
