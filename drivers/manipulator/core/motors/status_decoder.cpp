/*
 * Keeps one axis's status texts and picks the one to show for a controller code. Text searches the
 * table that Add fills, lets the axis state override two of the codes, and appends a suffix while
 * the limit switches are off. The list's own lock also covers the switch flag and the texts.
 */
#include "drivers/manipulator/core/motors/status_decoder.h"

#include "drivers/manipulator/core/axis/axis.h"
#include "drivers/manipulator/core/axis/driver_status.h"
#include "drivers/manipulator/core/kernel/object_guard.h"

StatusDecoder::~StatusDecoder() {
  // The loop steps before it looks, so the begin position itself is never read as an item.
  for (auto it = *items_.Begin(); ++it != *items_.End();) delete *it;
  items_.Clear();
}

void StatusDecoder::Add(int code, const AnsiString& text) { items_.PushBack(new ItemStatusDecoder{code, text}); }

void StatusDecoder::SetText(int code, const AnsiString& text) {
  Zelmar::ObjectGuard guard(&items_);
  for (auto it = *items_.Begin(); ++it != *items_.End();) {
    if ((*it)->code == code) {
      (*it)->text = text;
      return;
    }
  }
}

int StatusDecoder::Count() { return items_.Count(); }

ItemStatusDecoder* StatusDecoder::Item(int index) {
  Zelmar::ObjectGuard guard(&items_);
  if (index < 0 || index >= items_.Count()) return nullptr;
  return items_.Get(index);
}

void StatusDecoder::SetLSOff(bool off) {
  Zelmar::ObjectGuard guard(&items_);
  lsOff_ = off;
}

bool StatusDecoder::IsLSOff() {
  Zelmar::ObjectGuard guard(&items_);
  return lsOff_;
}

AnsiString StatusDecoder::Text(int code, int axisState) {
  Zelmar::ObjectGuard guard(&items_);
  for (auto it = *items_.Begin(); ++it != *items_.End();) {
    const ItemStatusDecoder* item = *it;
    // With duplicate codes the first item added wins, as in SetText.
    if (item->code != code) continue;
    AnsiString text;
    if (code == DriverStatus::kMoving && axisState == Axis::kBacklashMoving) {
      text = "Moving Backlash";
    } else if (code == DriverStatus::kFinished &&
               (axisState == Axis::kBacklashMoving || axisState == Axis::kBacklashPending)) {
      text = "Stop Backlash";
    } else {
      text = item->text;
    }
    // The backlash texts get the suffix too: "Moving Backlash / OFF LS". A code without an item
    // returns below without it.
    if (lsOff_) text += " / OFF LS";
    return text;
  }
  return "Uknown";
}
