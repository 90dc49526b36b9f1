#pragma once
// The sending side of the observer protocol: a subject with its list of observers.
#include <vector>

#include "drivers/manipulator/core/kernel/observer.h"
#include "framework/zelmar_list.h"

class Podmiot {
 public:
  virtual ~Podmiot() = default;

  // Appends the observer; a second attach adds a second entry.
  virtual void Attach(Observer* observer);
  // Erases the first entry of the observer.
  virtual void Detach(Observer* observer);
  // Calls Update with a copy of the message on every observer in list order, on this thread.
  // An observer may detach itself or others from its Update.
  virtual void Notify(Parameters parameters);

 protected:
  Zelmar::List<Observer*> observers_;
};
