#pragma once
// The library's indexed, self-locking list. Every operation but the iterator locks the list,
// so any thread may call it; a walk that may meet another thread's change holds Lock().
// Pointed-to objects are never deleted, except by FreeAll.
#include <atomic>
#include <cstdint>
#include <memory>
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
  ~TZMList() override {
    if (!IsEmpty()) Clear();
  }
  TZMList(const TZMList&) = delete;
  TZMList& operator=(const TZMList&) = delete;

  // Adds at the end. 0, or -1 when the item could not be made (the list is unchanged).
  virtual int Add(T value) {
    WriteScope hold(this);
    return Link(std::move(value), nullptr);
  }

  virtual int AddFirst(T value) {
    WriteScope hold(this);
    return Link(std::move(value), first_);
  }

  virtual int AddLast(T value) { return Add(std::move(value)); }

  // Inserts before the item at index; an index outside the list inserts before the last item.
  virtual int Insert(int index, T value) {
    WriteScope hold(this);
    return Link(std::move(value), (index >= 0 && index < Size()) ? ItemAt(index) : last_);
  }

  int Count() const {
    ReadScope hold(this);
    return Size();
  }

  T TryGet(int index, bool& found) const {
    ReadScope hold(this);
    found = false;
    if (index < 0 || index >= Size()) return T{};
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
    if (index < 0 || index >= Size()) return -1;
    Unlink(ItemAt(index));
    return 0;
  }

  void DeleteFirst() {
    WriteScope hold(this);
    if (first_ != nullptr) Unlink(first_);
  }

  void DeleteLast() {
    WriteScope hold(this);
    if (last_ != nullptr) Unlink(last_);
  }

  // A look without the lock: true when the list held no item at that moment. For a quick
  // test before a locked operation that would find nothing to do.
  bool IsEmpty() const { return Size() == 0; }

  // Takes the last item off: true with its value in *value, false when the list is empty.
  bool TakeLast(T* value) {
    WriteScope hold(this);
    if (last_ == nullptr) return false;
    *value = last_->value;
    Unlink(last_);
    return true;
  }

  // Removes every item; the pointed-to objects are not touched.
  int Clear() {
    WriteScope hold(this);
    while (first_ != nullptr) Unlink(first_);
    return 0;
  }

  // Deletes the object each item points to, then the item.
  int FreeAll() {
    static_assert(std::is_pointer_v<T>, "FreeAll serves lists of owned pointers");
    WriteScope hold(this);
    while (Size() != 0) {
      delete first_->value;
      Delete(0);
    }
    return 0;
  }

  int IndexOf(const T& value) const {
    ReadScope hold(this);
    if (index_ && index_->Find(value) == nullptr) return -1;
    int index = 0;
    for (Item* item = first_; item != nullptr; item = item->next, ++index) {
      if (item->value == value) return index;
    }
    return -1;
  }

  bool Contains(const T& value) const {
    ReadScope hold(this);
    if (index_) return index_->Find(value) != nullptr;
    return IndexOf(value) >= 0;
  }

  // Removes the first item holding value: 0, or -1 when none does.
  int Remove(const T& value) {
    WriteScope hold(this);
    Item* item = index_ ? index_->Find(value) : FirstHolding(value);
    if (item == nullptr) return -1;
    Unlink(item);
    return 0;
  }

  // Puts value at index in place of the item there (callers keep index below Count()).
  void Replace(int index, T value) {
    WriteScope hold(this);
    if (Insert(index, std::move(value)) == 0) Delete(index + 1);
  }

  Iterator Begin() const { return Iterator(first_, first_, last_, this); }

 protected:
  // A lookup of the items by value that a derived list may keep (a set does, once it grows):
  // the list tells it of every item it links and unlinks, under the list's lock.
  class ValueIndex {
   public:
    virtual ~ValueIndex() = default;
    virtual void Linked(Item* item) = 0;
    virtual void Unlinked(Item* item) = 0;
    // The first item holding value, null when none does.
    virtual Item* Find(const T& value) const = 0;
  };

  // Installs an index (with the list's lock held) and fills it with the items there are.
  void SetValueIndex(std::unique_ptr<ValueIndex> index) {
    WriteScope hold(this);
    index_ = std::move(index);
    if (index_) {
      for (Item* item = first_; item != nullptr; item = item->next) index_->Linked(item);
    }
  }
  bool HasValueIndex() const { return index_ != nullptr; }

 private:
  int Size() const { return count_.load(std::memory_order_relaxed); }

 protected:

 private:
  // Links a new item before `before` (at the end when null): 0, or -1 when it cannot be made.
  int Link(T value, Item* before) {
    Item* item = nullptr;
    try {
      item = new Item(std::move(value));
      if (index_) index_->Linked(item);
    } catch (...) {
      delete item;
      return -1;
    }
    if (before == nullptr) {
      item->prev = last_;
      if (last_) last_->next = item;
      else first_ = item;
      last_ = item;
    } else {
      item->next = before;
      item->prev = before->prev;
      if (before->prev) before->prev->next = item;
      else first_ = item;
      before->prev = item;
    }
    count_.store(Size() + 1, std::memory_order_relaxed);
    return 0;
  }

  void Unlink(Item* item) {
    if (index_) index_->Unlinked(item);
    if (item == first_) first_ = item->next;
    if (item == last_) last_ = item->prev;
    delete item;  // the item unlinks itself from its neighbours
    count_.store(Size() - 1, std::memory_order_relaxed);
  }

  Item* FirstHolding(const T& value) const {
    for (Item* item = first_; item != nullptr; item = item->next) {
      if (item->value == value) return item;
    }
    return nullptr;
  }

  // Walks from the nearer end, so the last items are as quick to reach as the first.
  Item* ItemAt(int index) const {
    Item* item;
    if (index <= Size() / 2) {
      item = first_;
      while (index-- > 0) item = item->next;
    } else {
      item = last_;
      for (int steps = Size() - 1 - index; steps > 0; --steps) item = item->prev;
    }
    return item;
  }

  Item* first_ = nullptr;
  Item* last_ = nullptr;
  std::atomic<int> count_{0};  // changed under the lock; read without it by IsEmpty
  std::unique_ptr<ValueIndex> index_;
};
