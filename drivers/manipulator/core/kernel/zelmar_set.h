#pragma once
// A list that holds each value at most once.
#include "framework/zelmar_list.h"

namespace Zelmar {

template <typename T>
class Set : public List<T> {
 public:
  using typename List<T>::Iterator;

  // A value held already is not added again; its node is returned.
  Iterator* PushFront(T value) override {
    Hold hold(this);
    if (Iterator* found = this->Find(value)) return found;
    return List<T>::PushFront(std::move(value));
  }
  Iterator* PushBack(T value) override {
    Hold hold(this);
    if (Iterator* found = this->Find(value)) return found;
    return List<T>::PushBack(std::move(value));
  }

  void Insert(T value) { PushBack(std::move(value)); }
  bool Contains(const T& value) { return this->Find(value) != nullptr; }
  // Removing an absent value does nothing.
  void Remove(const T& value) {
    Hold hold(this);
    this->Erase(this->Find(value));
  }
  // The last member, or the empty value when there is none.
  T Back() {
    Hold hold(this);
    const int32_t count = this->Count();
    return count == 0 ? T{} : this->Get(count - 1);
  }
  // Calls f with each member in order while holding the set's lock; f may remove members.
  template <typename F>
  void ForEach(F f) {
    Hold hold(this);
    for (auto it = *this->Begin(); ++it != *this->End();) f(*it);
  }

 private:
  struct Hold {
    explicit Hold(Set* set) : set_(set) { set_->BeginWrite(0); }
    ~Hold() { set_->EndWrite(); }
    Set* set_;
  };
};

}  // namespace Zelmar
