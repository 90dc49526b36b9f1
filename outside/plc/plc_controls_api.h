/* Our PLC-communication controls library: the controls of the PLC layer, each on one PLC that
 * is simulated in-process (see simulated_plc.h), so servo axes run without hardware. The
 * manipulator library loads it at run time and calls CreatePLCControl; the PLCSim_ functions let
 * tests and the demo shape the simulated machine. */
#ifndef ORVEX_OUTSIDE_PLC_CONTROLS_API_H
#define ORVEX_OUTSIDE_PLC_CONTROLS_API_H

#include <stdint.h>

#ifdef __cplusplus
class PLCControl;
extern "C" {
#else
typedef struct PLCControl PLCControl;
#endif

#define PLC_CONTROLS_API __attribute__((visibility("default")))

/* A new control of the class "ActFXCPU", "ActQCPUQ" or "ActQNUDECPUUDP" (the caller deletes it),
 * or null for another class. */
PLC_CONTROLS_API PLCControl* CreatePLCControl(const char* controlClass);

/* Everything back to power-on: ten servo axes at position 0, their limit switches where
 * PLCControls.ini beside the library or PLCSIM_SWITCHES="backward,forward" put them (in steps;
 * by default -2000 and 40000), read when the library is first used. */
PLC_CONTROLS_API void PLCSim_Reset(void);
/* Servo axis 1..10 at position 0 with its backward and forward limit switches at these steps. */
PLC_CONTROLS_API void PLCSim_AddAxis(int32_t axis, double backwardSwitch, double forwardSwitch);
/* The axis's position in steps; whether it moves; how many moves the program began for it. */
PLC_CONTROLS_API double PLCSim_AxisPosition(int32_t axis);
PLC_CONTROLS_API int32_t PLCSim_AxisMoving(int32_t axis);
PLC_CONTROLS_API int32_t PLCSim_AxisStarts(int32_t axis);
/* Sets a relay as the program would (M150 + axis - 1: that axis's limit switches on). */
PLC_CONTROLS_API void PLCSim_SetRelay(int32_t number, int32_t on);
/* 1: every transaction fails as with a PLC that does not answer; 0: it answers again. */
PLC_CONTROLS_API void PLCSim_SetFailing(int32_t failing);

#ifdef __cplusplus
}
#endif

#endif
