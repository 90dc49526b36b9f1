#include "drivers/kth9/module/tzmkthform.h"

#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"

namespace {
template <class T>
T* AddNamed(TZMObject* owner, T* object, const char* name) {
  object->SetName(name);
  object->AddOwnerObject(owner);
  return object;
}
}  // namespace

TZMKTHForm::TZMKTHForm(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered)
    : TZMAbstractLayeredDeviceForm(instance, name, iconFile, parent, layered), layered_(layered) {
  SetWidth(kWidth);
  SetHeight(kHeight);
  TZMObject* owner = GetFormObject();
  auto* status = AddNamed(owner, new TZMSlot1<uint64_t>(), "Status");
  status->SetCallback(&TZMKTHForm::OnStatus, this);
  auto* zoneName = AddNamed(owner, new TZMSlot2<int, AnsiString>(), "ZoneName");
  zoneName->SetCallback(&TZMKTHForm::OnZoneName, this);
  AddNamed(owner, new TZMSignal2<int, bool>(), "HeatingRegulatorMode");
  AddNamed(owner, new TZMSignal2<int, bool>(), "HeatingRegulatorOn");
  AddNamed(owner, new TZMSignal2<int, double>(), "DestinationTemperature");
  AddNamed(owner, new TZMSignal2<int, double>(), "HeatingTimer");
}

TZMKTHForm::~TZMKTHForm() = default;

AnsiString TZMKTHForm::GetZoneName(int zone) {
  if (zone < 0 || zone > 1) return {};
  std::lock_guard lock(namesMutex_);
  return zoneNames_[zone];
}

void TZMKTHForm::OnStatus(uint64_t status) { ReceiveStatus(status); }

void TZMKTHForm::OnZoneName(int zone, AnsiString name) {
  if (zone < 0 || zone > 1) return;
  {
    std::lock_guard lock(namesMutex_);
    zoneNames_[zone] = std::move(name);
  }
  Invalidate();
}
