// Any bytes as the reply of a QSD stepper controller (as the port layer hands them over), through
// the command layer's read commands: the words and result codes come out, nothing reads past the
// frame.
#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/manipulator/core/transport/com_port_settings.h"
#include "drivers/manipulator/core/transport/frame_data.h"
#include "drivers/manipulator/core/transport/qsd_serial_protocol.h"
#include "fuzz_support.h"

namespace {

// Stands where the frame object stands: hands each transaction the next reply bytes.
class Peer : public Zelmar::Object {
 public:
  void Notify(void* data) override {
    auto* settings = dynamic_cast<Zelmar::COMPortSettings*>(static_cast<Zelmar::Object*>(data));
    if (settings == nullptr) return;
    Zelmar::FrameData& frame = settings->Frame();
    frame.receive.fill(0);
    const size_t n = reply.size() < frame.receive.size() ? reply.size() : frame.receive.size();
    std::memcpy(frame.receive.data(), reply.data(), n);
    frame.status = status;
  }
  std::string reply;
  uint32_t status = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t choice = in.Byte();
  Peer peer;
  peer.status = (choice & 0x80) ? in.Byte() : 0;
  peer.reply = in.Rest();
  QSDSerialProtocol protocol;
  protocol.ConnectObject(&peer);
  int error = 0, w1 = 0, w2 = 0, w3 = 0;
  bool on = false;
  switch (choice & 0x0F) {
    case 0: protocol.ReadStatus(&error, &w1, &w2, &w3); break;
    case 1: protocol.GetVersion(&w1); break;
    case 2: protocol.GetEncoderRatio(&w1, &w2); break;
    case 3: protocol.GetEncoderState(&on); break;
    case 4: protocol.GetSteps(&w1); break;
    case 5: protocol.ReadLockedLS(&w1); break;
    case 6: protocol.GetMotorPosition(&w1); break;
    case 7: protocol.GetDirection(&w1); break;
    case 8: protocol.Transaction(static_cast<unsigned char>(choice), choice >> 4 & 3, 3, &error, &w1, &w2, &w3); break;
    default: protocol.ClearError(); break;
  }
  protocol.DisconnectObject(&peer);
  return 0;
}
