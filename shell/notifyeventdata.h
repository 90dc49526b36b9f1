#pragma once
// What a driver's "Hide"/"Remove" tray entry acts on.
#include "framework/tzmlist.h"

class TMenuItem;
class TZMAbstractDriverDLL;

struct NotifyEventData {
  TMenuItem* item = nullptr;
  int index = -1;  // the driver's list position when its entries were added
  TZMList<TZMAbstractDriverDLL*>* drivers = nullptr;
  TZMAbstractDriverDLL* driver = nullptr;
};
