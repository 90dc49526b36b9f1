#pragma once
// The request server's commands: the exported functions, run on the server's threads: a move and
// each stop or close on a thread of its own, the other requests on the server thread itself.
#include "drivers/manipulator/core/server/ruvo_wrapper.h"

class KinetraServerCommands : public RuvoWrapper::Commands {
 public:
  uint8_t ShowSetup() override;
  uint8_t Reset() override;
  uint8_t GetLibInfo(std::string* text) override;
  uint8_t TestCommunication() override;
  uint8_t GetManipulatorInfo(uint8_t (&record)[497]) override;
  uint8_t Status(uint8_t* code) override;
  uint8_t InitAxis(int axis) override;
  uint8_t MoveTo(const double (&targets)[6], const double (&velocities)[6], const MoveAsk& ask) override;
  uint8_t ReadPos(double (&positions)[6], double (&velocities)[6]) override;
  uint8_t Stop() override;
  uint8_t Close() override;
};
