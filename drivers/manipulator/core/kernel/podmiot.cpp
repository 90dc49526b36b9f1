#include "drivers/manipulator/core/kernel/podmiot.h"

#include "drivers/manipulator/core/kernel/object_guard.h"

void Podmiot::Attach(Observer* observer) { observers_.PushBack(observer); }

void Podmiot::Detach(Observer* observer) {
  Zelmar::ObjectGuard guard(&observers_);
  observers_.Erase(observers_.Find(observer));
}

void Podmiot::Notify(Parameters parameters) {
  // The list stays locked, so another thread's Detach waits until the observers are done;
  // the walk goes over a snapshot, so an Update may detach observers on this thread.
  Zelmar::ObjectGuard guard(&observers_);
  std::vector<Observer*> snapshot;
  for (auto it = *observers_.Begin(); ++it != *observers_.End();) snapshot.push_back(*it);
  for (Observer* observer : snapshot) {
    if (observer != nullptr && observers_.Find(observer) != nullptr) observer->Update(parameters);
  }
}
