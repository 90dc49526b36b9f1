/*
 * Caches the latest readings of both heating zones as integers for callers that poll, and owns the
 * signals that carry their settings to the device. The two slots write the cache under a
 * WriteScope and the getters copy from it under a ReadScope, so delivery and polling can run on
 * different threads.
 */
#include "drivers/kth9/module/kth9labview.h"

#include <climits>
#include <cmath>

#include "device/tzmabstractacq20.h"

namespace {
template <class T>
T* AddNamed(TZMObject* owner, T* object, const char* name) {
  // JoinByName finds these objects by this name, so it must match the strings used in InitKTH.
  object->SetName(name);
  object->AddOwnerObject(owner);
  return object;
}

int32_t Truncate(double value) {
  // NaN and infinities become 0. The limits are tested before the cast because converting an
  // out-of-range double to an integer is undefined; 25.9 gives 25.
  if (!std::isfinite(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
}  // namespace

KTH9LabVIEW::KTH9LabVIEW() {
  SetName("KTH9LabVIEW");
  measureDataList_ = AddNamed(this, new TZMSlot1<TZMList<int64_t*>*>(), "MeasureDataList");
  measureDataList_->SetCallback(&KTH9LabVIEW::OnMeasureDataList, this);
  status_ = AddNamed(this, new TZMSlot1<uint64_t>(), "Status");
  status_->SetCallback(&KTH9LabVIEW::OnStatus, this);
  HeatingRegulatorMode = AddNamed(this, new TZMSignal2<int, bool>(), "HeatingRegulatorMode");
  HeatingRegulatorOn = AddNamed(this, new TZMSignal2<int, bool>(), "HeatingRegulatorOn");
  DestinationTemp = AddNamed(this, new TZMSignal2<int, double>(), "DestinationTemp");
  HeatingTime = AddNamed(this, new TZMSignal2<int, double>(), "HeatingTime");
}

KTH9LabVIEW::~KTH9LabVIEW() = default;

void KTH9LabVIEW::SetDriver(TZMDriverDLL* driver) {
  WriteScope hold(this);
  driver_ = driver;
}

TZMDriverDLL* KTH9LabVIEW::GetDriver() {
  ReadScope hold(this);
  return driver_;
}

KTH9LabVIEW::ZoneValues KTH9LabVIEW::GetZone(int zone) {
  // Zones count from 0 here, while the C interface counts from 1 and subtracts one before calling.
  if (zone < 0 || zone > 1) return {};
  ReadScope hold(this);
  return zones_[zone];
}

uint64_t KTH9LabVIEW::GetStatusWord() {
  ReadScope hold(this);
  return statusWord_;
}

bool KTH9LabVIEW::HasStatus() {
  ReadScope hold(this);
  return hasStatus_;
}

bool KTH9LabVIEW::IsCommunicationGood() {
  ReadScope hold(this);
  return communicationGood_;
}

void KTH9LabVIEW::OnMeasureDataList(TZMList<int64_t*>* values) {
  if (!values) return;
  double v[12];
  // All twelve values are decoded into a local array first, so the lock is held only for the store
  // and a reader never sees half an update.
  for (int i = 0; i < 12; ++i) {
    int64_t* cell = values->Get(i);
    if (!cell) return;  // a short list leaves the stored values as they were
    v[i] = TZMAbstractAcq20::Convert__INT64ToDouble(static_cast<uint64_t>(*cell));
  }
  WriteScope hold(this);
  for (int zone = 0; zone < 2; ++zone) {
    ZoneValues& z = zones_[zone];
    // Values come in pairs, one quantity after another, with the zone as offset: zone 1 has its
    // current temperature in v[1] and its target time in v[11].
    z.currentTemp = Truncate(v[0 + zone]);
    z.heatingTime = Truncate(v[2 + zone]);
    z.regulatorOn = v[4 + zone] != 0.0 ? 1 : 0;
    // Zero maps to 1 (timer) and anything else to 2 (manual), the same codes SetHeatingMode
    // accepts.
    z.regulatorMode = v[6 + zone] == 0.0 ? 1 : 2;
    z.destinationTemp = Truncate(v[8 + zone]);
    z.targetTime = Truncate(v[10 + zone]);
  }
}

void KTH9LabVIEW::OnStatus(uint64_t status) {
  WriteScope hold(this);
  statusWord_ = status;
  // Tells a status word of 0 that was received from one that has not arrived yet; GetStateKTH
  // depends on it.
  hasStatus_ = true;
  // Bit 0 set means communication has failed: 0x10 counts as good, 0x11 does not.
  communicationGood_ = (status & 1u) == 0;
}
