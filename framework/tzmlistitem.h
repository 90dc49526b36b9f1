#pragma once
// One item of a TZMList: the value and its two neighbours. Destroying an item unlinks it.
#include <utility>

template <typename T>
class TZMListItem {
 public:
  explicit TZMListItem(T v) : value(std::move(v)) {}
  ~TZMListItem() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
  }
  TZMListItem(const TZMListItem&) = delete;
  TZMListItem& operator=(const TZMListItem&) = delete;

  T value;
  TZMListItem* next = nullptr;
  TZMListItem* prev = nullptr;
};
