#pragma once
// The relation operations that TZMObject and TAbstractForm share. Every relation is kept on both
// sides: an operation changes its own set, then calls the partner's matching operation when the
// partner's side does not agree yet (that call comes back, finds both sides agree, and stops).
#include "framework/tzmset.h"

namespace relation {

// Adds partner to own; the partner's `back` adds self when its `side` set lacks self.
template <class Self, class Partner>
void Link(Self* self, TZMSet<Partner*>& own, Partner* partner, TZMSet<Self*>* (Partner::*side)(),
          void (Partner::*back)(Self*)) {
  if (partner == nullptr) return;
  own.Add(partner);
  if (!(partner->*side)()->Contains(self)) (partner->*back)(self);
}

// Removes partner from own; the partner's `back` removes self when its `side` set still holds it.
template <class Self, class Partner>
void Unlink(Self* self, TZMSet<Partner*>& own, Partner* partner, TZMSet<Self*>* (Partner::*side)(),
            void (Partner::*back)(Self*)) {
  if (partner == nullptr) return;
  own.Remove(partner);
  if ((partner->*side)()->Contains(self)) (partner->*back)(self);
}

// Empties a relation set from its last entry to its first; `unlink` is called for every
// non-null entry after it has left the set, so a partner calling back finds it gone.
template <typename T, typename F>
void DrainFromBack(TZMSet<T*>& set, F unlink) {
  T* entry = nullptr;
  while (!set.IsEmpty() && set.TakeLast(&entry)) {
    if (entry != nullptr) unlink(entry);
  }
}

}  // namespace relation
