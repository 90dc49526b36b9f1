#pragma once
// An ordered map whose every operation holds the map's own lock.
#include <map>
#include <optional>
#include <utility>

#include "framework/tzmrwsync.h"

template <class K, class V>
class TZMMap : public TZMRWSync {
 public:
  TZMMap() = default;
  ~TZMMap() override = default;
  TZMMap(const TZMMap&) = delete;
  TZMMap& operator=(const TZMMap&) = delete;

  // Inserts the key when missing and assigns the value.
  void Set(K key, V value) {
    TZMRWSync::WriteScope hold(this);
    map_[key] = std::move(value);
  }

  // The value of the key; a missing key is first inserted with the default value.
  V Get(K key) {
    TZMRWSync::WriteScope hold(this);
    return map_[key];
  }

  // The value of the key, or nothing; one lookup under one lock, never inserts.
  std::optional<V> Find(K key) {
    TZMRWSync::ReadScope hold(this);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

  bool Contains(K key) {
    TZMRWSync::ReadScope hold(this);
    return map_.find(key) != map_.end();
  }

  void Remove(K key) {
    TZMRWSync::WriteScope hold(this);
    map_.erase(key);
  }

 private:
  std::map<K, V> map_;
};
