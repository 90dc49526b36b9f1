#pragma once
// A TZMList that holds each value once. The duplicate test and the insertion are made under
// one hold of the lock, so two threads adding the same value cannot both add it.
//
// Membership costs constant time: once a set outgrows a few items it keeps a hash index of its
// items, which also makes Remove constant time. Small sets (most relation sets hold one or two
// objects) keep to the plain walk and allocate nothing more.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/tzmlist.h"

template <typename T>
class TZMSet : public TZMList<T> {
 public:
  TZMSet() = default;
  ~TZMSet() override = default;

  // Each returns 0 whether the value was added or already held.
  int Add(T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    const int result = TZMList<T>::Add(std::move(value));
    IndexWhenGrown();
    return result;
  }
  int AddFirst(T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    const int result = TZMList<T>::AddFirst(std::move(value));
    IndexWhenGrown();
    return result;
  }
  int AddLast(T value) override {
    TZMRWSync::WriteScope hold(this);
    return Add(std::move(value));
  }
  int Insert(int index, T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    const int result = TZMList<T>::Insert(index, std::move(value));
    IndexWhenGrown();
    return result;
  }

 private:
  using Item = typename TZMList<T>::Item;
  static constexpr int kIndexFrom = 16;  // below this a walk is as quick as a hash

  // Open addressing with linear probing over a power-of-two table of item pointers: no
  // allocation per value, and removal shifts later entries back instead of leaving markers.
  class HashIndex : public TZMList<T>::ValueIndex {
   public:
    void Linked(Item* item) override {
      if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
      PutNew(item);
      ++used_;
    }
    void Unlinked(Item* item) override {
      if (slots_.empty()) return;
      size_t at = Home(item->value);
      while (slots_[at] != item) {
        if (slots_[at] == nullptr) return;
        at = (at + 1) & Mask();
      }
      slots_[at] = nullptr;
      --used_;
      // Close the gap: an entry further on moves here when its home is not between the gap
      // and itself.
      for (size_t next = (at + 1) & Mask(); slots_[next] != nullptr; next = (next + 1) & Mask()) {
        const size_t home = Home(slots_[next]->value);
        if (((next - home) & Mask()) >= ((next - at) & Mask())) {
          slots_[at] = slots_[next];
          slots_[next] = nullptr;
          at = next;
        }
      }
    }
    Item* Find(const T& value) const override {
      if (slots_.empty()) return nullptr;
      for (size_t at = Home(value); slots_[at] != nullptr; at = (at + 1) & Mask()) {
        if (slots_[at]->value == value) return slots_[at];
      }
      return nullptr;
    }

   private:
    size_t Mask() const { return slots_.size() - 1; }
    size_t Home(const T& value) const {
      // Pointers and small integers hash to themselves: spread their bits over the table.
      const uint64_t h = static_cast<uint64_t>(std::hash<T>{}(value)) * 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(h >> 32) & Mask();
    }
    void PutNew(Item* item) {
      size_t at = Home(item->value);
      while (slots_[at] != nullptr) at = (at + 1) & Mask();
      slots_[at] = item;
    }
    void Grow() {
      std::vector<Item*> old(slots_.empty() ? 32 : slots_.size() * 2, nullptr);
      old.swap(slots_);  // slots_ is the bigger table now, old the one to move over
      for (Item* item : old) {
        if (item != nullptr) PutNew(item);
      }
    }

    std::vector<Item*> slots_;
    size_t used_ = 0;
  };

  // Called with the lock held, after an item was added.
  void IndexWhenGrown() {
    if constexpr (requires(const T& v) {
                    { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
                  }) {
      if (!this->HasValueIndex() && this->Count() >= kIndexFrom) {
        try {
          this->SetValueIndex(std::make_unique<HashIndex>());
        } catch (...) {
          this->SetValueIndex(nullptr);  // out of memory: the walk still answers
        }
      }
    }
  }
};
