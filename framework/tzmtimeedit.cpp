/*
 * Shows a time as three integer edits and converts between them and one count of seconds. SetTime
 * splits the count and fills the edits, and GetTime reads them back and recombines them. The edits
 * hold the only copy of the time. An access to one of them is passed on through EditAccess to the
 * owner's handler.
 */
#include "framework/tzmtimeedit.h"

#include <QLabel>
#include <QPalette>

namespace {
constexpr uint32_t kMaxHours = 1193;

// Parts are 25 wide, so starts at 0, 29 and 58 leave 4 for each colon and end at 83, inside the
// frame's 84.
TZMIntegerEdit* MakePart(QWidget* parent, int left, int maximum) {
  auto* e = new TZMIntegerEdit(parent);
  e->setGeometry(left, 0, 25, 22);
  e->SetMaximum(maximum);
  e->SetMinimum(0);
  e->SetMask("0");
  e->SetResolution(1);
  return e;
}

QLabel* MakeColon(QWidget* parent, int left) {
  auto* l = new QLabel(":", parent);
  l->move(left, 3);
  l->adjustSize();
  return l;
}
}  // namespace

TZMTimeEdit::TZMTimeEdit(QWidget* parent) : QFrame(parent) {
  resize(84, 22);
  FpHourEdit = MakePart(this, 0, kMaxHours);
  FpHourEdit->setEnabled(true);
  StaticText1 = MakeColon(this, 25);
  FpMinEdit = MakePart(this, 29, 59);
  StaticText2 = MakeColon(this, 54);
  FpSecEdit = MakePart(this, 58, 59);
  for (TZMIntegerEdit* e : {FpHourEdit, FpMinEdit, FpSecEdit}) e->OnAccess = [this](QObject* s) { EditAccess(s); };
}

void TZMTimeEdit::ConvertSecToTime(uint32_t seconds, uint32_t& hours, uint32_t& minutes, uint32_t& secs) {
  hours = seconds / 3600;
  minutes = (seconds % 3600) / 60;
  secs = seconds % 60;
}

// Minutes and seconds are not range-checked: 0, 90, 0 gives 5400. The 0 for too many hours looks
// the same as a real zero time.
uint32_t TZMTimeEdit::ConvertTimeToSec(uint32_t hours, uint32_t minutes, uint32_t secs) {
  if (hours > kMaxHours) return 0;
  return hours * 3600 + minutes * 60 + secs;
}

uint32_t TZMTimeEdit::GetTime() const {
  // Negative values become 0 before the cast, which would otherwise turn -1 into 4294967295.
  auto part = [](const TZMIntegerEdit* e) { return static_cast<uint32_t>(std::max(e->GetValue(), 0)); };
  return ConvertTimeToSec(part(FpHourEdit), part(FpMinEdit), part(FpSecEdit));
}

void TZMTimeEdit::SetTime(uint32_t seconds) {
  uint32_t h = 0, m = 0, s = 0;
  ConvertSecToTime(seconds, h, m, s);
  // Each part clamps in its edit: hours above the limit show the limit.
  FpHourEdit->SetValue(static_cast<int>(std::min<uint32_t>(h, INT32_MAX)));
  FpMinEdit->SetValue(static_cast<int>(m));
  FpSecEdit->SetValue(static_cast<int>(s));
}

// Only the coarsest part counts: 5400 s splits into 1:30:00, so hours step by 1 and the 30 minutes
// are ignored. Zero changes nothing. Disabled parts keep their values, which GetTime still adds.
void TZMTimeEdit::SetResolution(uint32_t seconds) {
  uint32_t h = 0, m = 0, s = 0;
  ConvertSecToTime(seconds, h, m, s);
  if (h > 0) {
    FpHourEdit->SetResolution(static_cast<int>(h));
    FpMinEdit->SetResolution(1);
    FpSecEdit->SetResolution(1);
    FpHourEdit->setEnabled(true);
    FpMinEdit->setEnabled(false);
    FpSecEdit->setEnabled(false);
  } else if (m > 0) {
    FpHourEdit->SetResolution(1);
    FpMinEdit->SetResolution(static_cast<int>(m));
    FpSecEdit->SetResolution(1);
    FpHourEdit->setEnabled(true);
    FpMinEdit->setEnabled(true);
    FpSecEdit->setEnabled(false);
  } else if (s > 0) {
    FpHourEdit->SetResolution(1);
    FpMinEdit->SetResolution(1);
    FpSecEdit->SetResolution(static_cast<int>(s));
    FpHourEdit->setEnabled(true);
    FpMinEdit->setEnabled(true);
    FpSecEdit->setEnabled(true);
  }
}

void TZMTimeEdit::SetActiveState(bool active) {
  const QColor c = platform::ToQColor(active ? platform::clBlack : platform::clGray);
  for (TZMIntegerEdit* e : {FpHourEdit, FpMinEdit, FpSecEdit}) {
    // Editing a copy of the palette keeps its other colours.
    QPalette p = e->palette();
    p.setColor(QPalette::Text, c);
    e->setPalette(p);
  }
}

void TZMTimeEdit::EditAccess(QObject*) {
  if (OnAccess) OnAccess(this);
}
