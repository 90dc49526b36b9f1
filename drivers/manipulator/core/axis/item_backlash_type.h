#pragma once
// One kind of backlash elimination ("None", "Forward", "Backward") with its distance.
#include "framework/zelmar_rwsync.h"

class ItemBacklashType : public Zelmar::RWSync {
 public:
  ItemBacklashType(const char* name, int id) : name_(name), id_(id) {}

  const char* GetName();
  int GetId();
  double GetDistance();
  void SetName(const char* name);
  void SetId(int id);
  void SetDistance(double distance);

 private:
  const char* name_;
  int id_;
  double distance_ = 0.0;  // axis units
};
