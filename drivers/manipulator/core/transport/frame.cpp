/*
 * Finds the port already serving a settings object's name, or has the matching prototype make one,
 * then passes it the transaction. The prototype's copy list is the record of ports in use, and
 * settings that share a port each become its owner.
 */
#include "drivers/manipulator/core/transport/frame.h"

#include <atomic>
#include <cstring>

#include "drivers/manipulator/core/transport/com_port.h"
#include "drivers/manipulator/core/transport/com_port_settings.h"

namespace Zelmar {
namespace {

std::atomic<Frame*> sharedFrame{nullptr};

}  // namespace

Frame::Frame() : Object(nullptr) { SetName("Frame"); }

// The release store pairs with the acquire load in Shared, so a thread that sees the pointer also
// sees the frame's construction.
void Frame::SetShared(Frame* frame) { sharedFrame.store(frame, std::memory_order_release); }

Frame* Frame::Shared() { return sharedFrame.load(std::memory_order_acquire); }

void Frame::Notify(void* data) {
  // Transport notifications always carry Zelmar objects.
  auto* settings = dynamic_cast<COMPortSettings*>(static_cast<Object*>(data));
  if (!settings) return;
  auto* prototype = dynamic_cast<Port*>(FindObject(settings->GetName(), GetContainedObjectList()));
  if (!prototype) return;
  Port* port = nullptr;
  {
    // The prototype's lock keeps finding, sharing and releasing a port in one order.
    ObjectGuard guard(prototype);
    // ForEach still visits the remaining copies after a match; testing port first keeps the
    // earliest.
    prototype->GetCopyList()->ForEach([&](Object* copy) {
      if (!port && MatchName(copy->GetName(), settings->GetName(), kNameLength))
        port = dynamic_cast<Port*>(copy);
    });
    if (port)
      port->AddOwnerObject(settings);
    else
      port = prototype->CreateCopy(settings);
  }
  // Runs after the guard is gone, so a slow transaction does not block lookups for other lines.
  if (port)
    port->Notify(settings);
  else
    prototype->Notify(settings);
}

}  // namespace Zelmar
