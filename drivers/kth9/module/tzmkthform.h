#pragma once
// The heating controller's panel: the layered device panel with the controller's named signals
// (regulator mode and switch, set-point, timer) and slots (status word, zone names).
#include <mutex>

#include "panels/tzmabstractlayereddeviceform.h"

class TZMKTHForm : public TZMAbstractLayeredDeviceForm {
 public:
  static constexpr int kWidth = 213;
  static constexpr int kHeight = 270;

  TZMKTHForm(HINSTANCE instance, const char* name, const char* iconFile, HWND parent, bool layered);
  ~TZMKTHForm() override;

  bool IsLayeredPanel() const { return layered_; }
  // The zone name the device last published (zone 0 or 1).
  AnsiString GetZoneName(int zone);

 private:
  void OnStatus(uint64_t status);
  void OnZoneName(int zone, AnsiString name);

  bool layered_;
  std::mutex namesMutex_;
  AnsiString zoneNames_[2];
};
