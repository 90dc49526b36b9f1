#pragma once
// The object interface a host drives the manipulator through (interface version "1.1.0"). The slot
// order of the operations is part of the interface: never reorder them.
#include <cstdint>

#include "platform/win_types.h"

#pragma pack(push, 1)
// One axis's description (GetAxesInfo).
struct AxisInfoRecord {
  char name[255];
  char positionUnit[255];
  char positionUnit2[255];
  uint8_t linear;  // 1 linear, 0 rotary
  uint8_t reserved1[2];
  double minPosition;
  double maxPosition;
  uint8_t moveLoading;
  uint8_t directionConst;
  uint8_t reserved2[6];
};
// One axis's state (GetAxesStatus).
struct AxisStatusRecord {
  int32_t code;  // 1 moving, 0 at rest, -1 other, 2 at a limit switch, 3 controller error, 4 no communication
  char text[255];
  uint8_t calibrationAvailable;
  uint8_t rotary;
  uint8_t calibrated;
  uint8_t arrived;
  uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(AxisInfoRecord) == 792);
static_assert(sizeof(AxisStatusRecord) == 264);

class AbstractManipulator {
 public:
  virtual ~AbstractManipulator() = default;
  virtual int32_t SetAxisTarget(double position, int32_t axis) = 0;
  virtual int32_t SetAxisVelocity(double velocity, int32_t axis) = 0;
  virtual int32_t SetAxisContinuous(int32_t direction, int32_t axis) = 0;
  virtual int32_t RunAll(int32_t skipConfirmation) = 0;
  virtual int32_t MoveAxis(AnsiString name) = 0;
  virtual int32_t StopAll() = 0;
  virtual int32_t StopAxis(AnsiString name) = 0;
  virtual int32_t SetCurrentFlags(const char* flags, int32_t count) = 0;
  virtual int32_t GetCurrentFlags(char* flags, int32_t count) = 0;
  virtual int32_t ReadPositions(double* positions, double* targets, double* velocities, int32_t count) = 0;
  virtual int32_t GetAxesInfo(AxisInfoRecord* records, int32_t count) = 0;
  virtual int32_t CalibrateAxis(int32_t axis) = 0;
  virtual int32_t GetAxesStatus(AxisStatusRecord* records, int32_t count) = 0;
  virtual int32_t GetAxesCount(int32_t* count) = 0;
  virtual int32_t GetState(int32_t* value) = 0;
  virtual int32_t LoadConfiguration(char* path) = 0;
  virtual int32_t SaveConfiguration(char* path) = 0;
  virtual void Reserved1() = 0;
  virtual void* GetSetupForm() = 0;
  virtual void Reserved2() = 0;
  virtual void* GetCalibrationForm() = 0;
  virtual AnsiString GetConfigPath() = 0;
  virtual AnsiString GetInterfaceVersion() = 0;
};
