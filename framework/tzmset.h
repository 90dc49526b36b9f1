#pragma once
// A TZMList that holds each value once. The duplicate test and the insertion are made under
// one hold of the lock, so two threads adding the same value cannot both add it.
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
    return TZMList<T>::Add(std::move(value));
  }
  int AddFirst(T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    return TZMList<T>::AddFirst(std::move(value));
  }
  int AddLast(T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    return Add(std::move(value));
  }
  int Insert(int index, T value) override {
    TZMRWSync::WriteScope hold(this);
    if (this->Contains(value)) return 0;
    return TZMList<T>::Insert(index, std::move(value));
  }
};
