#pragma once
// The library's indexed, self-locking list. Every operation but the iterator locks the list,
// so any thread may call it; a walk that may meet another thread's change holds Lock().
// Pointed-to objects are never deleted, except by FreeAll.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/tzmlistitem.h"
#include "framework/tzmrwsync.h"

template <typename T>
class TZMList : public TZMRWSync {
 public:
  using Item = TZMListItem<T>;

  // Forward iterator over the items; takes no lock.
  class Iterator {
   public:
    Iterator() = default;
    Iterator(Item* current, Item* first, Item* last, const TZMList* list)
        : current_(current), first_(first), last_(last), list_(list) {}

    Iterator End() const { return Iterator(nullptr, first_, last_, list_); }
    bool operator!=(const Iterator& other) const { return current_ != other.current_; }
    bool operator==(const Iterator& other) const { return current_ == other.current_; }
    Iterator operator++(int) {
      Iterator before = *this;
      if (current_) current_ = current_->next;
      return before;
    }
    Iterator& operator++() {
      if (current_) current_ = current_->next;
      return *this;
    }
    // The value, or the empty value at the end.
    T operator*() const { return current_ ? current_->value : T{}; }

   private:
    Item* current_ = nullptr;
    Item* first_ = nullptr;
    Item* last_ = nullptr;
    const TZMList* list_ = nullptr;
  };

  TZMList() = default;
  ~TZMList() override { Clear(); }
  TZMList(const TZMList&) = delete;
  TZMList& operator=(const TZMList&) = delete;

  // Adds at the end. 0, or -1 when the item could not be made (the list is unchanged).
  virtual int Add(T value) {
    WriteScope hold(this);
    try {
      Item* item = new Item(std::move(value));
      if (last_ == nullptr) {
        first_ = last_ = item;
      } else {
        last_->next = item;
        item->prev = last_;
        last_ = item;
      }
      ++count_;
      return 0;
    } catch (...) {
      return -1;
    }
  }

  virtual int AddFirst(T value) {
    WriteScope hold(this);
    try {
      Item* item = new Item(std::move(value));
      if (first_ == nullptr) {
        first_ = last_ = item;
      } else {
        item->next = first_;
        first_->prev = item;
        first_ = item;
      }
      ++count_;
      return 0;
    } catch (...) {
      return -1;
    }
  }

  virtual int AddLast(T value) { return Add(std::move(value)); }

  // Inserts before the item at index; an index outside the list inserts before the last item.
  virtual int Insert(int index, T value) {
    WriteScope hold(this);
    try {
      Item* item = new Item(std::move(value));
      if (first_ == nullptr) {
        first_ = last_ = item;
      } else {
        Item* target = (index >= 0 && index < count_) ? ItemAt(index) : last_;
        item->next = target;
        item->prev = target->prev;
        if (target->prev) target->prev->next = item;
        target->prev = item;
        if (target == first_) first_ = item;
      }
      ++count_;
      return 0;
    } catch (...) {
      return -1;
    }
  }

  int Count() const {
    ReadScope hold(this);
    return count_;
  }

  T TryGet(int index, bool& found) const {
    ReadScope hold(this);
    found = false;
    if (index < 0 || index >= count_) return T{};
    found = true;
    return ItemAt(index)->value;
  }
  T Get(int index) const {
    bool found;
    return TryGet(index, found);
  }
  T operator[](int index) const { return Get(index); }

  // Removes and frees the item at index: 0, or -1 for an index outside the list.
  int Delete(int index) {
    WriteScope hold(this);
    if (index < 0 || index >= count_) return -1;
    if (index == 0) {
      DeleteFirst();
    } else if (index == count_ - 1) {
      DeleteLast();
    } else {
      delete ItemAt(index);
      --count_;
    }
    return 0;
  }

  void DeleteFirst() {
    WriteScope hold(this);
    if (first_ == nullptr) return;
    Item* item = first_;
    first_ = first_->next;
    delete item;
    if (--count_ == 0) last_ = nullptr;
  }

  void DeleteLast() {
    WriteScope hold(this);
    if (last_ == nullptr) return;
    Item* item = last_;
    last_ = last_->prev;
    delete item;
    if (--count_ == 0) first_ = nullptr;
  }

  // Removes every item; the pointed-to objects are not touched.
  int Clear() {
    WriteScope hold(this);
    while (count_ != 0) Delete(0);
    return 0;
  }

  // Deletes the object each item points to, then the item.
  int FreeAll() {
    static_assert(std::is_pointer_v<T>, "FreeAll serves lists of owned pointers");
    WriteScope hold(this);
    while (count_ != 0) {
      delete first_->value;
      Delete(0);
    }
    return 0;
  }

  int IndexOf(const T& value) const {
    ReadScope hold(this);
    int index = 0;
    for (Item* item = first_; item != nullptr; item = item->next, ++index) {
      if (item->value == value) return index;
    }
    return -1;
  }

  bool Contains(const T& value) const { return IndexOf(value) >= 0; }

  // Removes the first item holding value: 0, or -1 when none does.
  int Remove(const T& value) {
    WriteScope hold(this);
    for (Item* item = first_; item != nullptr; item = item->next) {
      if (!(item->value == value)) continue;
      if (item == first_) first_ = item->next;
      if (item == last_) last_ = item->prev;
      delete item;
      --count_;
      return 0;
    }
    return -1;
  }

  // Puts value at index in place of the item there (callers keep index below Count()).
  void Replace(int index, T value) {
    WriteScope hold(this);
    if (Insert(index, std::move(value)) == 0) Delete(index + 1);
  }

  Iterator Begin() const { return Iterator(first_, first_, last_, this); }

 private:
  Item* ItemAt(int index) const {
    Item* item = first_;
    while (index-- > 0) item = item->next;
    return item;
  }

  Item* first_ = nullptr;
  Item* last_ = nullptr;
  int count_ = 0;
};
