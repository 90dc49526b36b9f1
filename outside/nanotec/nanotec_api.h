/* The stepper-controller library the Nanotec motor driver calls: one export per controller
 * operation. Every call that addresses a controller takes the handle that _CreateDriverNanotec
 * gave as its first argument (255: every controller of the group set for 255). A result of 0
 * means success, anything else failure. Values are 32-bit; doubles are amperes.
 *
 * Our build of the library simulates the controllers in-process (see the NanotecSim_ exports at
 * the end), so every call is served without hardware. */
#ifndef ORVEX_OUTSIDE_NANOTEC_API_H
#define ORVEX_OUTSIDE_NANOTEC_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NANOTEC_API __attribute__((visibility("default")))

/* The handle that reaches every controller of the broadcast group. */
#define NANOTEC_BROADCAST_HANDLE 255
/* Size of the text buffer of _GetError, terminating zero included. */
#define NANOTEC_ERROR_TEXT_SIZE 100

NANOTEC_API int32_t _CreateDriverNanotec(void);
NANOTEC_API void _DeleteDriverNanotec(int32_t handle);
NANOTEC_API int32_t _SetCOM(int32_t handle, int32_t port, int32_t baudRate);
NANOTEC_API int32_t _SetAddress(int32_t handle, int32_t address, int32_t reserved);
NANOTEC_API int32_t _SetGroup(int32_t handle, int32_t group);
NANOTEC_API int32_t _GetGroup(int32_t handle);
NANOTEC_API int32_t _SetMaskingFlag(int32_t handle, int32_t flag);
NANOTEC_API int32_t _GetMaskingFlag(int32_t handle);
NANOTEC_API int32_t _Start(int32_t handle);
NANOTEC_API int32_t _Stop(int32_t handle, int32_t mode);
NANOTEC_API int32_t _SetSteps(int32_t handle, int32_t relativeSteps);
NANOTEC_API int32_t _GetSteps(int32_t handle, int32_t* steps);
NANOTEC_API int32_t _GetPosition(int32_t handle, int32_t* position);
NANOTEC_API int32_t _GetStatus(int32_t handle, int32_t* status);
NANOTEC_API int32_t _GetEncoder(int32_t handle, int32_t* position);
/* text must hold NANOTEC_ERROR_TEXT_SIZE bytes. */
NANOTEC_API int32_t _GetError(int32_t which, int32_t* code, char* text);
NANOTEC_API int32_t _ClearError(int32_t handle);
NANOTEC_API int32_t _SetStepMode(int32_t handle, int32_t mode);
NANOTEC_API int32_t _GetStepMode(int32_t handle, int32_t* mode);
NANOTEC_API int32_t _SetSpeed(int32_t handle, int32_t speed);
NANOTEC_API int32_t _GetSpeed(int32_t handle, int32_t* speed);
NANOTEC_API int32_t _SetAcceleration(int32_t handle, int32_t ramp);
NANOTEC_API int32_t _GetAcceleration(int32_t handle, int32_t* ramp);
NANOTEC_API int32_t _SetDeceleration(int32_t handle, int32_t ramp);
NANOTEC_API int32_t _GetDeceleration(int32_t handle, int32_t* ramp);
NANOTEC_API int32_t _SetNormalCurrent(int32_t handle, double amperes);
NANOTEC_API int32_t _GetNormalCurrent(int32_t handle, double* amperes);
NANOTEC_API int32_t _SetMotionCurrent(int32_t handle, double amperes);
NANOTEC_API int32_t _GetMotionCurrent(int32_t handle, double* amperes);
NANOTEC_API int32_t _SetDistanceBLS(int32_t handle, int32_t steps);
NANOTEC_API int32_t _GetDistanceBLS(int32_t handle, int32_t* steps);
NANOTEC_API int32_t _SetDistanceFLS(int32_t handle, int32_t steps);
NANOTEC_API int32_t _GetDistanceFLS(int32_t handle, int32_t* steps);
NANOTEC_API int32_t _SetVelocityLS(int32_t handle, int32_t velocity);
NANOTEC_API int32_t _GetVelocityLS(int32_t handle, int32_t* velocity);
NANOTEC_API int32_t _SetLimitSwitchBehavior(int32_t handle, int32_t internal, int32_t internalFree,
                                            int32_t external, int32_t behaviour);
NANOTEC_API int32_t _GetLimitSwitchBehavior(int32_t handle, int32_t* internal, int32_t* internalFree,
                                            int32_t* external, int32_t* behaviour);
NANOTEC_API int32_t _LockLS(int32_t handle, int32_t letter);
NANOTEC_API int32_t _UnLockLS(int32_t handle, int32_t letter);
NANOTEC_API int32_t _ReadLockedLS(int32_t handle, int32_t* letter);
NANOTEC_API int32_t _SetEncoderState(int32_t handle, bool on);
NANOTEC_API int32_t _GetEncoderState(int32_t handle, bool* on);
NANOTEC_API int32_t _SetWindowSize(int32_t handle, int32_t steps);
NANOTEC_API int32_t _GetWindowSize(int32_t handle, int32_t* steps);
NANOTEC_API int32_t _SetMotorPosition(int32_t handle, int32_t steps);
NANOTEC_API int32_t _SetDirection(int32_t handle, int32_t forward);
NANOTEC_API int32_t _GetDirection(int32_t handle, uint8_t* forward);
NANOTEC_API int32_t _SetDirectionSettings(int32_t handle, int32_t bits);
NANOTEC_API int32_t _GetDirectionSettings(int32_t handle, int32_t* bits);
NANOTEC_API int32_t _SetMoveMode(int32_t handle, int32_t mode);
NANOTEC_API int32_t _GetVersionDLL(int32_t* major, int32_t* minor);

/* ---- The simulation behind the library (used by tests and the demo) ---- */

/* Status words the simulated controllers report (the axis's own codes). */
#define NANOTEC_SIM_STATUS_MOVING 0
#define NANOTEC_SIM_STATUS_READY 1
#define NANOTEC_SIM_STATUS_ERROR 2
#define NANOTEC_SIM_STATUS_STOPPED 72
#define NANOTEC_SIM_STATUS_BACKWARD_LS 98
#define NANOTEC_SIM_STATUS_FORWARD_LS 102
/* Move modes of _SetMoveMode. */
#define NANOTEC_MOVE_POSITIONING 1
#define NANOTEC_MOVE_SPEED 6
/* Limit-switch behaviour words. */
#define NANOTEC_LS_MOVE_SLOWLY 0x1000
#define NANOTEC_LS_STOP 0x2000
#define NANOTEC_LS_DISABLED 0x4000

/* One simulated controller as a test sees it. */
typedef struct NanotecSimMotor {
  int32_t position; /* steps */
  int32_t encoder;  /* steps */
  int32_t status;   /* NANOTEC_SIM_STATUS_... */
  int32_t steps;    /* last _SetSteps value */
  int32_t speed;    /* steps per second */
  int32_t stepMode;
  int32_t acceleration;
  int32_t deceleration;
  double normalCurrent;
  double motionCurrent;
  int32_t distanceBLS;
  int32_t distanceFLS;
  int32_t velocityLS;
  int32_t lsBehaviour; /* the behaviour word */
  int32_t lockedLS;    /* 'N', 'B', 'F' or 'O' */
  int32_t encoderOn;
  int32_t windowSize;
  int32_t direction; /* 1 forward, 0 backward */
  int32_t directionSettings;
  int32_t moveMode;
  int32_t group;
  int32_t starts; /* how many moves were started */
  int32_t held;      /* 1 while it holds (NanotecSim_HoldOnReaching) */
  int32_t heldCalls; /* commands waiting for the hold to end */
} NanotecSimMotor;

/* Forgets every controller, handle and recorded call. */
NANOTEC_API void NanotecSim_Reset(void);
/* 1 (the default): a controller appears at every port and address a handle reaches, as if wired;
 * 0: only those added with NanotecSim_AddMotor answer. */
NANOTEC_API void NanotecSim_SetAutoCreate(int32_t on);
/* A controller at that port and address; limit switches far away, ready, position 0. */
NANOTEC_API void NanotecSim_AddMotor(int32_t port, int32_t address);
/* Positions (steps) of the backward and forward limit switches of a controller. */
NANOTEC_API int32_t NanotecSim_SetLimitSwitches(int32_t port, int32_t address, int32_t backward,
                                                int32_t forward);
/* 1: the controller stops answering (every call addressed to it fails); 0: it answers again. */
NANOTEC_API int32_t NanotecSim_SetSilent(int32_t port, int32_t address, int32_t silent);
/* A test's moment held: once a motion of the controller ends with that status (a limit switch's,
 * say), the controller holds there. Reads and stops are served as ever; every other call addressed
 * to it waits until NanotecSim_Release, as a controller that takes its time with its next command.
 * 0 when the controller exists. */
NANOTEC_API int32_t NanotecSim_HoldOnReaching(int32_t port, int32_t address, int32_t status);
/* Ends a hold (or one set up and not reached): the calls waiting go on. 0 when the controller exists. */
NANOTEC_API int32_t NanotecSim_Release(int32_t port, int32_t address);
/* Copies the controller's state; 0 when it exists. */
NANOTEC_API int32_t NanotecSim_GetMotor(int32_t port, int32_t address, NanotecSimMotor* motor);
/* The calls made so far, one per line ("_SetStepMode 1 5"), zero-terminated and cut to size.
 * Returns the full length. */
NANOTEC_API int32_t NanotecSim_CallLog(char* text, int32_t size);
NANOTEC_API void NanotecSim_ClearCallLog(void);

#ifdef __cplusplus
}
#endif

#endif
