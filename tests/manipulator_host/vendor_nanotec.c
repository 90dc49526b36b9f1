/* A stepper-controller library as an independent vendor would ship it: plain C, built from the
 * library's published call contract alone (51 functions by name, results 0 for success), with
 * none of the suite's headers and nothing of its plug-in conventions. Each handle drives one
 * simulated motor that moves at its set speed on the monotonic clock.
 *
 * Built twice: whole, and with VENDOR_NANOTEC_LEAVE_OUT_READ_LOCKED_LS, as an older release that
 * lacks _ReadLockedLS. Two extra exports let a test see whether the library was called at all. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

/* Keeps the functions exported even when the library is built with symbols hidden by default. */
#define API __attribute__((visibility("default")))

/* Handles run from 1 to 63. Slot 0 is never handed out, which leaves 0 free as the answer for a
   full table, and 255 lies outside the table, so broadcast cannot clash with a real handle. */
enum { kHandles = 64, kBroadcast = 255, kOk = 0, kFailed = 1 };
enum { kStatusMoving = 0, kStatusReady = 1, kStatusStopped = 72 };
enum { kModePositioning = 1, kModeSpeed = 6 };

/* Nothing moves a motor in the background: position is only true as of lastUpdate, and Update
   works out the travel since then when a call comes in. Every field is guarded by g_mutex. */
typedef struct Motor {
  bool used;
  int32_t port, address, group, maskingFlag;
  /* Kept fractional so that slow travel adds up over many short intervals. The integer getters cut
     towards zero: 10.7 reads 10 and -10.7 reads -10. */
  double position; /* steps */
  double target;
  int32_t velocity; /* signed steps per second while moving */
  bool moving;
  int32_t status;
  int32_t steps, speed, stepMode, acceleration, deceleration;
  double normalCurrent, motionCurrent;
  int32_t distanceBLS, distanceFLS, velocityLS;
  int32_t behaviour, locked, windowSize, directionSettings, moveMode;
  bool encoderOn;
  uint8_t direction;
  double lastUpdate; /* seconds */
} Motor;

static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static Motor g_motors[kHandles];
/* Counts calls that take the lock through an API function, unknown handles included. Calls
   answered earlier, such as a broadcast to a setter or a null output pointer, are not counted. */
static int32_t g_calls;
/* Counts _Start calls on a handle in use, even those with zero steps that set nothing in motion. */
static int32_t g_starts;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Update(Motor* m) {
  const double now = Now();
  const double elapsed = now - m->lastUpdate;
  /* Moved on even for a motor at rest; otherwise the idle time before a _Start would count as
     travel at the first update after it. */
  m->lastUpdate = now;
  if (!m->moving) return;
  /* At position 100 and 1000 steps per second, 0.25 s gives 350. With a target of 200 that has
     passed it, so the motor is put on exactly 200 and reads ready. */
  double next = m->position + m->velocity * elapsed;
  const bool passed = (m->velocity >= 0 && next >= m->target) || (m->velocity < 0 && next <= m->target);
  /* Speed mode has no target and runs on until it is stopped. */
  if (m->moveMode != kModeSpeed && passed) {
    next = m->target;
    m->moving = false;
    m->status = kStatusReady;
  }
  m->position = next;
}

/* The motor a handle drives, brought up to now, with the lock held; null (lock released) for none. */
static Motor* Enter(int32_t handle) {
  /* On success the lock stays held, so each caller must end with Leave and must not call Enter
     again before that: the mutex is not recursive. */
  pthread_mutex_lock(&g_mutex);
  g_calls++;
  if (handle >= 1 && handle < kHandles && g_motors[handle].used) {
    Update(&g_motors[handle]);
    return &g_motors[handle];
  }
  pthread_mutex_unlock(&g_mutex);
  return NULL;
}

static int32_t Leave(void) {
  pthread_mutex_unlock(&g_mutex);
  return kOk;
}

/* Setters and getters of one field: a broadcast handle is accepted and changes nothing. */
#define SETTER(name, type, field)                          \
  API int32_t name(int32_t handle, type value) {           \
    if (handle == kBroadcast) return kOk;                  \
    Motor* m = Enter(handle);                              \
    if (m == NULL) return kFailed;                         \
    m->field = value;                                      \
    return Leave();                                        \
  }
/* The null check comes before Enter, so this early return has no lock to release. */
#define GETTER(name, type, field)                          \
  API int32_t name(int32_t handle, type* value) {          \
    if (value == NULL) return kFailed;                     \
    Motor* m = Enter(handle);                              \
    if (m == NULL) return kFailed;                         \
    *value = (type)m->field;                               \
    return Leave();                                        \
  }

API int32_t VendorNanotec_Calls(void) {
  pthread_mutex_lock(&g_mutex);
  const int32_t calls = g_calls;
  pthread_mutex_unlock(&g_mutex);
  return calls;
}

API int32_t VendorNanotec_Starts(void) {
  pthread_mutex_lock(&g_mutex);
  const int32_t starts = g_starts;
  pthread_mutex_unlock(&g_mutex);
  return starts;
}

/* Takes the lowest free slot and returns 0 when all 63 are in use. A deleted handle's number is
   therefore given out again, and the memset clears what its former owner had set. */
API int32_t _CreateDriverNanotec(void) {
  pthread_mutex_lock(&g_mutex);
  g_calls++;
  int32_t handle = 0;
  for (int32_t h = 1; h < kHandles && handle == 0; h++) {
    if (g_motors[h].used) continue;
    memset(&g_motors[h], 0, sizeof g_motors[h]);
    g_motors[h].used = true;
    g_motors[h].address = 1;
    g_motors[h].status = kStatusReady;
    g_motors[h].speed = 1000;
    g_motors[h].stepMode = 2;
    g_motors[h].locked = 'N';
    g_motors[h].direction = 1;
    g_motors[h].moveMode = kModePositioning;
    g_motors[h].lastUpdate = Now();
    handle = h;
  }
  pthread_mutex_unlock(&g_mutex);
  return handle;
}

API void _DeleteDriverNanotec(int32_t handle) {
  Motor* m = Enter(handle);
  if (m == NULL) return;
  m->used = false;
  Leave();
}

/* Has no broadcast case: 255 is outside the table, so it fails like any unknown handle. */
API int32_t _SetCOM(int32_t handle, int32_t port, int32_t baudRate) {
  (void)baudRate;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  m->port = port;
  return Leave();
}

API int32_t _SetAddress(int32_t handle, int32_t address, int32_t reserved) {
  (void)reserved;
  if (handle == kBroadcast) return kOk;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  m->address = address;
  return Leave();
}

SETTER(_SetGroup, int32_t, group)
SETTER(_SetMaskingFlag, int32_t, maskingFlag)

API int32_t _GetGroup(int32_t handle) {
  /* The result is the value itself, so 0 stands both for group 0 and for a handle not in use. */
  Motor* m = Enter(handle);
  if (m == NULL) return 0;
  /* Copied before Leave, since another thread may change the motor once the lock is released. */
  const int32_t group = m->group;
  Leave();
  return group;
}

API int32_t _GetMaskingFlag(int32_t handle) {
  Motor* m = Enter(handle);
  if (m == NULL) return 0;
  const int32_t flag = m->maskingFlag;
  Leave();
  return flag;
}

/* Speed, steps and direction are read here, so setting them during a move counts from the next
   start. Steps are relative to the present position: at 300 with -200 steps and speed 1000, the
   target is 100 and the velocity -1000. */
API int32_t _Start(int32_t handle) {
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  g_starts++;
  /* At least 1, so the sign of the velocity comes from the steps or the direction alone and a
     positioning move always gets nearer its target. */
  const int32_t speed = m->speed > 0 ? m->speed : 1;
  if (m->moveMode == kModeSpeed) {
    m->velocity = m->direction ? speed : -speed;
    m->moving = true;
  } else if (m->steps != 0) {
    m->target = m->position + m->steps;
    m->velocity = m->steps > 0 ? speed : -speed;
    m->moving = true;
  }
  /* With zero steps a resting motor stays at rest and reads ready. */
  m->status = m->moving ? kStatusMoving : kStatusReady;
  return Leave();
}

API int32_t _Stop(int32_t handle, int32_t mode) {
  (void)mode;
  if (handle == kBroadcast) {
    pthread_mutex_lock(&g_mutex);
    g_calls++;
    for (int32_t h = 1; h < kHandles; h++) {
      if (!g_motors[h].used) continue;
      /* Must come before the stop: it adds the travel up to now, and a motor that has meanwhile
         reached its target reads ready, not stopped. */
      Update(&g_motors[h]);
      if (g_motors[h].moving) g_motors[h].status = kStatusStopped;
      g_motors[h].moving = false;
    }
    return Leave();
  }
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  /* Tested before moving is cleared; a motor already at rest keeps its status. */
  if (m->moving) m->status = kStatusStopped;
  m->moving = false;
  return Leave();
}

SETTER(_SetSteps, int32_t, steps)
GETTER(_GetSteps, int32_t, steps)
GETTER(_GetPosition, int32_t, position)
GETTER(_GetStatus, int32_t, status)
GETTER(_GetEncoder, int32_t, position)

API int32_t _GetError(int32_t which, int32_t* code, char* text) {
  (void)which;
  pthread_mutex_lock(&g_mutex);
  g_calls++;
  pthread_mutex_unlock(&g_mutex);
  if (code != NULL) *code = 0;
  if (text != NULL) text[0] = '\0';
  return kOk;
}

API int32_t _ClearError(int32_t handle) {
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  /* Turns a stopped status back into ready; a running motor goes on reading as moving. */
  if (!m->moving) m->status = kStatusReady;
  return Leave();
}

/* Of the values set from here to _SetVelocityLS, only speed affects the simulated motion; the
   others are just stored and read back. */
SETTER(_SetStepMode, int32_t, stepMode)
GETTER(_GetStepMode, int32_t, stepMode)
SETTER(_SetSpeed, int32_t, speed)
GETTER(_GetSpeed, int32_t, speed)
SETTER(_SetAcceleration, int32_t, acceleration)
GETTER(_GetAcceleration, int32_t, acceleration)
SETTER(_SetDeceleration, int32_t, deceleration)
GETTER(_GetDeceleration, int32_t, deceleration)
SETTER(_SetNormalCurrent, double, normalCurrent)
GETTER(_GetNormalCurrent, double, normalCurrent)
SETTER(_SetMotionCurrent, double, motionCurrent)
GETTER(_GetMotionCurrent, double, motionCurrent)
SETTER(_SetDistanceBLS, int32_t, distanceBLS)
GETTER(_GetDistanceBLS, int32_t, distanceBLS)
SETTER(_SetDistanceFLS, int32_t, distanceFLS)
GETTER(_GetDistanceFLS, int32_t, distanceFLS)
SETTER(_SetVelocityLS, int32_t, velocityLS)
GETTER(_GetVelocityLS, int32_t, velocityLS)

API int32_t _SetLimitSwitchBehavior(int32_t handle, int32_t internal, int32_t internalFree, int32_t external,
                                    int32_t behaviour) {
  (void)internal, (void)internalFree, (void)external;
  if (handle == kBroadcast) return kOk;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  m->behaviour = behaviour;
  return Leave();
}

API int32_t _GetLimitSwitchBehavior(int32_t handle, int32_t* internal, int32_t* internalFree, int32_t* external,
                                    int32_t* behaviour) {
  /* Only behaviour is stored per motor; the other three outputs are fixed, whatever was set. */
  if (internal == NULL || internalFree == NULL || external == NULL || behaviour == NULL) return kFailed;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  *internal = 2;
  *internalFree = 32;
  *external = 1024;
  *behaviour = m->behaviour;
  return Leave();
}

SETTER(_LockLS, int32_t, locked)

API int32_t _UnLockLS(int32_t handle, int32_t letter) {
  (void)letter;
  if (handle == kBroadcast) return kOk;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  /* The same value a new motor starts with, whichever letter was passed. */
  m->locked = 'N';
  return Leave();
}

#ifndef VENDOR_NANOTEC_LEAVE_OUT_READ_LOCKED_LS
GETTER(_ReadLockedLS, int32_t, locked)
#endif
SETTER(_SetEncoderState, bool, encoderOn)
GETTER(_GetEncoderState, bool, encoderOn)
SETTER(_SetWindowSize, int32_t, windowSize)
GETTER(_GetWindowSize, int32_t, windowSize)

API int32_t _SetMotorPosition(int32_t handle, int32_t steps) {
  if (handle == kBroadcast) return kOk;
  Motor* m = Enter(handle);
  if (m == NULL) return kFailed;
  m->position = steps;
  m->moving = false;
  return Leave();
}

/* Used for motion only in speed mode, where zero runs towards lower positions and any other stored
   value towards higher ones. Otherwise the sign of the steps decides. */
SETTER(_SetDirection, int32_t, direction)
GETTER(_GetDirection, uint8_t, direction)
SETTER(_SetDirectionSettings, int32_t, directionSettings)
GETTER(_GetDirectionSettings, int32_t, directionSettings)
SETTER(_SetMoveMode, int32_t, moveMode)

API int32_t _GetVersionDLL(int32_t* major, int32_t* minor) {
  /* Needs no motor, so it takes no lock and is not counted as a call. */
  if (major == NULL || minor == NULL) return kFailed;
  *major = 2;
  *minor = 0;
  return kOk;
}
