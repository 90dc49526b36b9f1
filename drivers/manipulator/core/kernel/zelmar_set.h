#pragma once
// A list that holds each value at most once. Membership is looked up in a hash index beside the
// list, so adding, finding and removing a member take constant time however many it holds.
#include <unordered_map>

#include "framework/zelmar_list.h"

namespace Zelmar {

template <typename T>
class Set : public List<T> {
 public:
  using typename List<T>::Iterator;

  ~Set() override { Clear(); }

  // A value held already is not added again; its node is returned.
  Iterator* PushFront(T value) override {
    Hold hold(this);
    if (Iterator* found = Find(value)) return found;
    return List<T>::PushFront(std::move(value));
  }
  Iterator* PushBack(T value) override {
    Hold hold(this);
    if (Iterator* found = Find(value)) return found;
    return List<T>::PushBack(std::move(value));
  }
  // Every insertion of the list passes here, so the index sees each new node.
  void InsertAfter(Iterator* pos, Iterator* node) override {
    if (pos == nullptr || node == nullptr) return;
    Hold hold(this);
    List<T>::InsertAfter(pos, node);
    index_[**node] = node;
  }
  T PopFront() override {
    Hold hold(this);
    if (this->Count() == 0) return T{};
    T value = List<T>::PopFront();
    index_.erase(value);
    return value;
  }
  T PopBack() override {
    Hold hold(this);
    if (this->Count() == 0) return T{};
    T value = List<T>::PopBack();
    index_.erase(value);
    return value;
  }
  // The other list's values that this set does not hold yet, in order; the other list ends empty.
  void Append(List<T>* other) override {
    if (other == nullptr || other == this) return;
    while (other->Count() > 0) PushBack(other->PopFront());
  }

  // The set's own node holding the value, or null.
  Iterator* Find(const T& value) {
    Hold hold(this);
    auto it = index_.find(value);
    return it == index_.end() ? nullptr : it->second;
  }
  // Unlinks the member that node stands on; null and the sentinels are ignored.
  void Erase(Iterator* node) {
    if (node == nullptr) return;
    Hold hold(this);
    const int32_t before = this->Count();
    if (before == 0) return;
    T value = **node;
    List<T>::Erase(node);
    if (this->Count() != before) index_.erase(value);
  }
  void Clear() {
    Hold hold(this);
    index_.clear();
    List<T>::Clear();
  }

  void Insert(T value) { PushBack(std::move(value)); }
  bool Contains(const T& value) { return Find(value) != nullptr; }
  // Removing an absent value does nothing.
  void Remove(const T& value) {
    Hold hold(this);
    auto it = index_.find(value);
    if (it == index_.end()) return;
    Iterator* node = it->second;
    index_.erase(it);
    List<T>::Erase(node);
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

  std::unordered_map<T, Iterator*> index_;
};

}  // namespace Zelmar
