/*
 * Gives tests typed pointers to the simulation's functions, looked up by name at run time. The
 * first call of Get loads the library through NanotecLibrary, opens the same path again and fills
 * one shared table, which later calls return unchanged. Check Loaded before calling through the
 * pointers, Motor included.
 */
#pragma once
// The stepper library's simulation exports, taken from the same loaded NANOTEC.so the driver uses.
#include <string>

#include "drivers/manipulator/core/motors/nanotec_library.h"
#include "outside/nanotec/nanotec_api.h"
#include "platform/dynamic_library.h"

struct NanotecSimExports {
  // decltype only takes each function's type from the API header and does not evaluate its
  // operand, so the test program need not link against these functions.
  decltype(&NanotecSim_Reset) reset = nullptr;
  decltype(&NanotecSim_AddMotor) addMotor = nullptr;
  decltype(&NanotecSim_SetAutoCreate) setAutoCreate = nullptr;
  decltype(&NanotecSim_SetLimitSwitches) setLimitSwitches = nullptr;
  decltype(&NanotecSim_SetSilent) setSilent = nullptr;
  decltype(&NanotecSim_GetMotor) getMotor = nullptr;
  decltype(&NanotecSim_CallLog) callLog = nullptr;
  decltype(&NanotecSim_ClearCallLog) clearCallLog = nullptr;

  bool Loaded() const {
    return reset && addMotor && setAutoCreate && setLimitSwitches && setSilent && getMotor && callLog && clearCallLog;
  }
  NanotecSimMotor Motor(int32_t port, int32_t address) const {
    // Zeroed first, so a field that getMotor leaves unwritten reads as zero.
    NanotecSimMotor m{};
    getMotor(port, address, &m);
    return m;
  }

  static std::string LibraryPath() { return std::string(ORVEX_RUN_DIR "/") + NanotecLibrary::kFileName; }

  // Loads the library for the driver and for the simulation, once per program.
  static const NanotecSimExports& Get() {
    static const NanotecSimExports sim = [] {
      NanotecLibrary::Instance().Load(LibraryPath());
      // Static, so the library object outlives this lambda, as the pointers taken from it do.
      static platform::DynamicLibrary library(LibraryPath());
      NanotecSimExports s;
      s.reset = library.Function<decltype(s.reset)>("NanotecSim_Reset");
      s.addMotor = library.Function<decltype(s.addMotor)>("NanotecSim_AddMotor");
      s.setAutoCreate = library.Function<decltype(s.setAutoCreate)>("NanotecSim_SetAutoCreate");
      s.setLimitSwitches = library.Function<decltype(s.setLimitSwitches)>("NanotecSim_SetLimitSwitches");
      s.setSilent = library.Function<decltype(s.setSilent)>("NanotecSim_SetSilent");
      s.getMotor = library.Function<decltype(s.getMotor)>("NanotecSim_GetMotor");
      s.callLog = library.Function<decltype(s.callLog)>("NanotecSim_CallLog");
      s.clearCallLog = library.Function<decltype(s.clearCallLog)>("NanotecSim_ClearCallLog");
      return s;
    }();
    return sim;
  }
};
