#pragma once
// A PLC-communication control: the outside component that carries device reads and writes to
// one PLC. Properties are set and read by name; every operation answers 0 on success or the
// control's own error code. Controls are made by the factory the program installs (the PLC
// stand-in, or a real link); without one, a control is "not installed".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PLCControl {
 public:
  // The control classes the PLC layer asks for.
  static constexpr const char* kFXCPU = "ActFXCPU";              // FX3U over a serial line
  static constexpr const char* kQCPUQ = "ActQCPUQ";              // Q00UJ over a serial line
  static constexpr const char* kQNUDECPUUDP = "ActQNUDECPUUDP";  // Q03UDE over Ethernet

  using Factory = std::function<std::unique_ptr<PLCControl>(const std::string& controlClass)>;

  virtual ~PLCControl() = default;

  // Integer properties (ActCpuType, ActBaudRate, ActControl, ActPortNumber, ActTimeOut,
  // ActIONumber) and the text property ActHostAddress.
  virtual void SetProperty(const std::string& name, int32_t value) = 0;
  virtual int32_t GetProperty(const std::string& name) = 0;
  virtual void SetTextProperty(const std::string& name, const std::string& value) = 0;
  virtual std::string GetTextProperty(const std::string& name) = 0;

  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;
  // count consecutive devices from device, one 16-bit device per element (relays: 16 per word).
  virtual int32_t ReadDeviceBlock(const std::string& device, int32_t count, int32_t* words) = 0;
  virtual int32_t WriteDeviceBlock(const std::string& device, int32_t count, const int32_t* words) = 0;
  virtual int32_t ReadDeviceBlock2(const std::string& device, int32_t count, int16_t* words) = 0;
  virtual int32_t WriteDeviceBlock2(const std::string& device, int32_t count, const int16_t* words) = 0;
  virtual int32_t SetDevice2(const std::string& device, int16_t value) = 0;
  virtual int32_t GetDevice2(const std::string& device, int16_t* value) = 0;
  virtual int32_t SetDevice(const std::string& device, int32_t value) = 0;
  virtual int32_t GetDevice(const std::string& device, int32_t* value) = 0;

  // A new control of that class, or null when the class is not installed: from the installed
  // factory, else from the controls library (kLibraryFile) loaded at run time.
  static std::unique_ptr<PLCControl> Create(const std::string& controlClass);
  // Installs the factory for the whole process (empty: the controls library serves); returns the
  // previous one.
  static Factory SetFactory(Factory factory);

  // The library of PLC-communication controls, found beside the manipulator library or in the
  // current directory. It exports kCreateFunction: PLCControl* (const char* controlClass), a new
  // control the caller owns, or null for a class it does not serve.
  static constexpr const char* kLibraryFile = "PLCControls.so";
  static constexpr const char* kCreateFunction = "CreatePLCControl";
  using CreateFunction = PLCControl* (*)(const char* controlClass);
};
