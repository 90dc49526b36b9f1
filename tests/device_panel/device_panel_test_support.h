#pragma once
// Helpers shared by the device panel tests: value lists as devices send them, and a receiver
// that records what a signal carried.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/tzmlist.h"
#include "framework/tzmsignal.h"
#include "framework/tzmslot.h"

// A measurement list of doubles as 64-bit patterns; owns its cells.
class ValueList {
 public:
  explicit ValueList(std::initializer_list<double> values) { Set(values); }
  ~ValueList() { list.FreeAll(); }
  void Set(std::initializer_list<double> values) {
    list.FreeAll();
    for (double v : values) list.Add(new int64_t(std::bit_cast<int64_t>(v)));
  }
  TZMList<int64_t*> list;
};

// Records every (text, value) a two-value signal delivers.
template <typename B>
class Recorder2 {
 public:
  explicit Recorder2(TZMSignal2<AnsiString, B>* signal) {
    slot.SetCallback(&Recorder2::Take, this);
    signal->ConnectToObject(&slot);
  }
  void Take(AnsiString text, B value) {
    std::lock_guard hold(mutex);
    seen.emplace_back(std::move(text), value);
  }
  std::vector<std::pair<AnsiString, B>> Seen() {
    std::lock_guard hold(mutex);
    return seen;
  }
  std::vector<B> Values() {
    std::vector<B> values;
    for (auto& [text, value] : Seen()) values.push_back(value);
    return values;
  }
  std::vector<AnsiString> Texts() {
    std::vector<AnsiString> texts;
    for (auto& [text, value] : Seen()) texts.push_back(text);
    return texts;
  }
  void Clear() {
    std::lock_guard hold(mutex);
    seen.clear();
  }
  std::mutex mutex;
  std::vector<std::pair<AnsiString, B>> seen;
  // Last, so it is the first to go: no signal reaches a record that is already gone.
  TZMSlot2<AnsiString, B> slot;
};

template <typename T>
class Recorder1 {
 public:
  explicit Recorder1(TZMSignal1<T>* signal) {
    slot.SetCallback(&Recorder1::Take, this);
    signal->ConnectToObject(&slot);
  }
  void Take(T value) {
    std::lock_guard hold(mutex);
    seen.push_back(value);
  }
  std::vector<T> Seen() {
    std::lock_guard hold(mutex);
    return seen;
  }
  std::mutex mutex;
  std::vector<T> seen;
  // Last, so it is the first to go: no signal reaches a record that is already gone.
  TZMSlot1<T> slot;
};

// Records (int, B) pairs of a two-value signal.
template <typename B>
class RecorderPair {
 public:
  explicit RecorderPair(TZMSignal2<int, B>* signal) {
    slot.SetCallback(&RecorderPair::Take, this);
    signal->ConnectToObject(&slot);
  }
  void Take(int a, B b) {
    std::lock_guard hold(mutex);
    seen.emplace_back(a, b);
  }
  std::vector<std::pair<int, B>> Seen() {
    std::lock_guard hold(mutex);
    return seen;
  }
  std::mutex mutex;
  std::vector<std::pair<int, B>> seen;
  // Last, so it is the first to go: no signal reaches a record that is already gone.
  TZMSlot2<int, B> slot;
};
using Recorder2Int = RecorderPair<bool>;
using Recorder2Int2 = RecorderPair<int>;
