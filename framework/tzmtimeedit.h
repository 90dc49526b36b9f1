#pragma once
// An hours : minutes : seconds entry made of three integer edits.
#include <QFrame>

#include <cstdint>

#include "framework/tzmintegeredit.h"
#include "platform/vcl_types.h"

class QLabel;

class TZMTimeEdit : public QFrame {
 public:
  explicit TZMTimeEdit(QWidget* parent = nullptr);

  // hours = whole 3600 s, minutes = whole 60 s of the rest, secs = the rest.
  static void ConvertSecToTime(uint32_t seconds, uint32_t& hours, uint32_t& minutes, uint32_t& secs);
  // 0 when hours is above 1193 (the largest that fits the 32-bit second count).
  static uint32_t ConvertTimeToSec(uint32_t hours, uint32_t minutes, uint32_t secs);

  uint32_t GetTime() const;
  // Each part is clamped to its edit's limits (5,000,000 s shows hour 1193).
  void SetTime(uint32_t seconds);
  // The step of the coarsest non-zero part; finer parts are disabled.
  void SetResolution(uint32_t seconds);
  // Black text when active, grey when not.
  void SetActiveState(bool active);
  // Fires OnAccess with the time edit as sender.
  void EditAccess(QObject* sender);

  platform::TNotifyEvent OnAccess;

  TZMIntegerEdit* FpHourEdit;
  TZMIntegerEdit* FpMinEdit;
  TZMIntegerEdit* FpSecEdit;
  QLabel* StaticText1;
  QLabel* StaticText2;
};
