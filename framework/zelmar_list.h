#pragma once
// Doubly linked list with two sentinel nodes under its own re-entrant lock. The node is also
// the iterator: a walk copies nodes, and dereferencing reaches the list's own node.
//
//   for (auto it = *list.Begin(); ++it != *list.End();) use(*it);
//
// Walks take no lock; a walk that may meet another thread's change holds the list's lock.
#include <cstdint>
#include <utility>

#include "framework/zelmar_rwsync.h"

namespace Zelmar {

template <typename T>
class List : public RWSync {
 public:
  class Iterator {
   public:
    Iterator() : value_(), next_(nullptr), prev_(nullptr) {}
    explicit Iterator(T value) : value_(std::move(value)), next_(nullptr), prev_(nullptr) {}
    Iterator(const Iterator&) = default;
    Iterator& operator=(const Iterator&) = default;
    ~Iterator() = default;

    // Becomes a copy of the following node.
    Iterator& operator++() {
      *this = *next_;
      return *this;
    }
    // The value in the list's own node, not in this copy.
    T& operator*() { return prev_->next_->value_; }
    // Two iterators stand on the same node when both links are equal.
    bool operator!=(const Iterator& other) const { return next_ != other.next_ || prev_ != other.prev_; }
    bool operator==(const Iterator& other) const { return !(*this != other); }

   private:
    friend class List;
    T value_;
    Iterator* next_;
    Iterator* prev_;
  };

  List() { LinkEmpty(); }
  ~List() override { Clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  virtual Iterator* PushFront(T value) {
    WriteHold hold(this);
    Iterator* node = new Iterator(std::move(value));
    InsertAfter(&head_, node);
    return node;
  }

  virtual T PopFront() {
    WriteHold hold(this);
    Iterator* node = head_.next_;
    T value = node->value_;
    Erase(node);
    return value;
  }

  virtual Iterator* PushBack(T value) {
    WriteHold hold(this);
    Iterator* node = new Iterator(std::move(value));
    InsertAfter(tail_.prev_, node);
    return node;
  }

  virtual T PopBack() {
    WriteHold hold(this);
    Iterator* node = tail_.prev_;
    T value = node->value_;
    Erase(node);
    return value;
  }

  // Moves the other list's elements behind this list's; the other list is left empty.
  // Takes the other list's lock first, then this one's: never append two lists to each
  // other in opposite directions at the same time.
  virtual void Append(List* other) {
    if (other == nullptr || other == this) return;
    WriteHold otherHold(other);
    WriteHold hold(this);
    if (other->count_ == 0) return;
    Iterator* first = other->head_.next_;
    Iterator* last = other->tail_.prev_;
    Iterator* before = tail_.prev_;
    before->next_ = first;
    first->prev_ = before;
    last->next_ = &tail_;
    tail_.prev_ = last;
    count_ += other->count_;
    other->LinkEmpty();
  }

  // Links node right after pos (a node of this list: head or an element node).
  virtual void InsertAfter(Iterator* pos, Iterator* node) {
    if (pos == nullptr || node == nullptr) return;
    WriteHold hold(this);
    node->next_ = pos->next_;
    pos->next_->prev_ = node;
    pos->next_ = node;
    node->prev_ = pos;
    ++count_;
  }

  // Unlinks and frees the element node that node stands on (the node itself or a walking
  // copy of it). Null and the sentinels are ignored.
  void Erase(Iterator* node) {
    if (node == nullptr) return;
    WriteHold hold(this);
    if (!(*node != head_) || !(*node != tail_)) return;
    Iterator* after = node->next_;
    Iterator* victim = after->prev_;
    if (victim == &head_ || victim == &tail_) return;
    after->prev_ = victim->prev_;
    victim->prev_->next_ = after;
    --count_;
    delete victim;
  }

  // Detaches every node under the lock and frees them after releasing it.
  void Clear() {
    Iterator* node;
    {
      WriteHold hold(this);
      if (count_ == 0) return;
      node = head_.next_;
      tail_.prev_->next_ = nullptr;
      LinkEmpty();
    }
    while (node != nullptr) {
      Iterator* next = node->next_;
      delete node;
      node = next;
    }
  }

  Iterator* Begin() { return &head_; }
  Iterator* End() { return &tail_; }

  int32_t Count() {
    ReadHold hold(this);
    return count_;
  }
  bool IsEmpty() {
    ReadHold hold(this);
    return count_ == 0;
  }

  // The element at index; an index outside the list gives the last element, an empty list
  // the empty value.
  T Get(int32_t index) {
    ReadHold hold(this);
    T value{};
    for (Iterator* node = head_.next_; node != &tail_; node = node->next_) {
      value = node->value_;
      if (index-- == 0) break;
    }
    return value;
  }
  T operator[](int32_t index) { return Get(index); }

  // The list's own node holding an equal value, or null.
  Iterator* Find(T value) {
    ReadHold hold(this);
    for (Iterator* node = head_.next_; node != &tail_; node = node->next_) {
      if (node->value_ == value) return node;
    }
    return nullptr;
  }

  // Assigns the element at index; an index outside the list changes nothing.
  void Set(int32_t index, T value) {
    WriteHold hold(this);
    for (Iterator* node = head_.next_; node != &tail_; node = node->next_) {
      if (index-- == 0) {
        node->value_ = std::move(value);
        return;
      }
    }
  }

 private:
  // Holds released also when an allocation or a copy throws.
  struct WriteHold {
    explicit WriteHold(List* list) : list_(list) { list_->BeginWrite(0); }
    ~WriteHold() { list_->EndWrite(); }
    List* list_;
  };
  struct ReadHold {
    explicit ReadHold(List* list) : list_(list) { list_->BeginRead(0); }
    ~ReadHold() { list_->EndRead(); }
    List* list_;
  };

  void LinkEmpty() {
    head_.next_ = head_.prev_ = &tail_;
    tail_.next_ = tail_.prev_ = &head_;
    count_ = 0;
  }

  Iterator head_;
  Iterator tail_;
  int32_t count_ = 0;
};

}  // namespace Zelmar
