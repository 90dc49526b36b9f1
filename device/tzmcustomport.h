#pragma once
// A port object as a frame provider supplies it; the framework only passes references along.
class TZMCustomPort {
 public:
  virtual ~TZMCustomPort() = default;
};
