#pragma once
#include "drivers/manipulator/core/kernel/zelmar_object.h"

namespace Zelmar {

// Routes a transaction to the shared port of its name: contains the port prototypes ("COM#"),
// whose copies are the open ports, one per port name.
class Frame : public Object {
 public:
  Frame();
  void Notify(void* data) override;

  // The manipulator's frame, which new QSD drivers join; null when there is none.
  static void SetShared(Frame* frame);
  static Frame* Shared();
};

}  // namespace Zelmar
