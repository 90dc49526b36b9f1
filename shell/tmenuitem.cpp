/*
 * Keeps a menu tree in which ownership and position are separate: owned_ decides which entries die
 * with an entry, while items_ and parent_ decide where they appear. Add, Insert and Remove change
 * position alone and keep both sides of that link in step.
 */
#include "shell/tmenuitem.h"

#include <algorithm>

TMenuItem::TMenuItem(TMenuItem* owner, std::string caption) : Caption(std::move(caption)) {
  if (owner) owner->owned_.emplace_back(this);
}

TMenuItem::~TMenuItem() {
  // Owned entries may still sit in some menu: detach them before they go.
  for (auto& item : owned_)
    if (item->parent_) item->parent_->Remove(item.get());
  // What is left here belongs to other owners and may outlive this entry, so it must not keep a
  // pointer to it.
  for (TMenuItem* item : items_) item->parent_ = nullptr;
  items_.clear();
  // The owned list is being destroyed: keep the entries' destructors from touching it.
  auto owned = std::move(owned_);
  owned.clear();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  // Clamped after the removal above, because a move within one menu shortens the list: with three
  // entries, moving the first to index 3 puts it at 2.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}
