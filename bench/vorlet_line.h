#pragma once
// A framed line through the Vorlet plug-in (loaded with dlopen from the run directory) to a
// pseudo-terminal: the protocol, addressed as the simulated controllers answer, and its record.
#include <dlfcn.h>

#include <string>

#include "device/tzmcommdata.h"
#include "device/tzmserialprotocol2.h"

class VorletLine {
 public:
  // False from Ok() when the plug-in cannot be loaded.
  VorletLine(const std::string& slavePath, int32_t replyLength) {
    const std::string path = ORVEX_RUN_DIR "/dll/objects/Vorlet.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto create = library ? reinterpret_cast<TZMObject* (*)()>(dlsym(library, "CreateObject")) : nullptr;
    if (!create) return;
    provider_ = create();
    protocol.SetDeviceAddress(200);
    protocol.SetDeviceGroup(177);
    protocol.SetDeviceLogicGroup(200);
    protocol.SetDriverAddress(1);
    protocol.SetProtocolRetryNo(1);
    auto* list = provider_->GetContainedObjectList();
    for (auto it = list->Begin(); it != it.End(); ++it)
      if ((*it)->GetName() == "FD") protocol.GetFDSignal()->ConnectToObject(*it);
    record.GetCommSettings()->SetName(slavePath);
    record.GetCommSettings()->SetBaudRate(57600);
    record.SetWriteTimeout(400);
    record.SetReadTimeout(1000);
    record.SetPortPause(0);
    record.SetReplyLength(replyLength);
    record.SetRequestReply(true);
  }
  ~VorletLine() { delete provider_; }
  VorletLine(const VorletLine&) = delete;
  VorletLine& operator=(const VorletLine&) = delete;

  bool Ok() const { return provider_ != nullptr; }

  TZMSerialProtocol2 protocol;
  TZMCommData record;

 private:
  TZMObject* provider_ = nullptr;
};
