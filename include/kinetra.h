/*
 * kinetra.h: the C interface of Kinetra.so, the manipulator driver, for outside hosts.
 *
 * Self-contained: a C99 (or C++) compiler needs nothing but this file. Link a host with the
 * library (cc host.c -L<run dir> -l:Kinetra.so -Wl,-rpath,<run dir>) or load it with
 * dlopen("<run dir>/Kinetra.so", RTLD_NOW | RTLD_LOCAL) and bind the names below with dlsym.
 * docs/remote-interfaces.md tells the whole story (with the ZeroMQ requests).
 *
 * Units: positions in millimetres on linear axes and degrees on rotary axes; velocities in
 * millimetres or degrees per second. Arrays of positions and velocities hold one double per
 * axis, in the order of the axes in the configuration file (Axis0, Axis1, ...), six entries.
 * Positions read back are folded into the axis range [MinPosition, MaxPosition).
 *
 * Threads: every function may be called from any thread of the host; the library runs its
 * windows on a GUI thread of its own when the host runs none. Initialise on the host's main
 * thread. QLN_MA_MoveTo and the LV_ moves block the calling thread while the axes start (see
 * below); a stop from another thread is served meanwhile.
 */
#ifndef KINETRA_H
#define KINETRA_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The manipulator version this header describes, as QLN_MA_GetLibInfo reports it after
 * "Manipulator ". */
#define KINETRA_VERSION_MAJOR 5
#define KINETRA_VERSION_MINOR 1
#define KINETRA_VERSION_PATCH 27
#define KINETRA_VERSION_TEXT "5.1.27"
/* The object interface's version (CreateObject, C++ only). */
#define KINETRA_OBJECT_INTERFACE_VERSION "1.1.0"

/* Status codes of QLN_MA_Status and LV_StatusManip. */
#define KINETRA_STATUS_MOVING 0
#define KINETRA_STATUS_AT_REST 1           /* every axis's move is over (also on a limit switch) */
#define KINETRA_STATUS_AXIS_STOPPED 2      /* an axis was stopped (a stop) since the last move request */
#define KINETRA_STATUS_NOT_READY 3         /* no manipulator, or an axis in error */
#define KINETRA_STATUS_NO_COMMUNICATION 4  /* an axis has no communication with its controller */

/* ZeroMQ requests (docs/remote-interfaces.md): a frame starts with KINETRA_REQ_START, then the
 * command, the data length (big-endian), the data and the checksum; the reply repeats the command
 * and carries a KINETRA_REPLY_ status byte. */
#define KINETRA_REQ_START 0xAA
#define KINETRA_REQ_SHOW_SETUP 1          /* shows the setup window */
#define KINETRA_REQ_RESET 2               /* nothing (kept for old clients) */
#define KINETRA_REQ_LIB_INFO 3            /* the library text, "Manipulator " KINETRA_VERSION_TEXT */
#define KINETRA_REQ_TEST_COMMUNICATION 4  /* nothing (kept for old clients) */
#define KINETRA_REQ_MANIPULATOR_INFO 5    /* the QLNManipulatorInfo record */
#define KINETRA_REQ_STATUS 6              /* the KINETRA_STATUS_ code */
#define KINETRA_REQ_INIT_AXIS 7           /* nothing (kept for old clients) */
#define KINETRA_REQ_MOVE 8                /* six targets, six velocities (float): QLN_MA_MoveTo */
#define KINETRA_REQ_READ_POSITIONS 9      /* six positions, six velocities (float) */
#define KINETRA_REQ_STOP 10               /* stops every axis: QLN_MA_Stop */
#define KINETRA_REQ_CLOSE 11              /* shuts the driver down (kinetra_host ends) */
#define KINETRA_REPLY_DONE 0
#define KINETRA_REPLY_NOT_DONE 1          /* no manipulator, no window to show or close, or a move not every axis of which was started */
#define KINETRA_REPLY_REFUSED 2           /* a move the manipulator refused: nothing moves */

/* Results of the LV_ functions. */
#define KINETRA_DONE 0
#define KINETRA_NO_MANIPULATOR (-1)
#define KINETRA_NO_SUCH_AXIS (-2)
#define KINETRA_REFUSED (-3) /* the move was refused (nothing moves), or not every axis it moves was started */

/* AxisStatusRecord.code: one axis as the object interface reports it. */
#define KINETRA_AXIS_OTHER (-1)
#define KINETRA_AXIS_AT_REST 0
#define KINETRA_AXIS_MOVING 1
#define KINETRA_AXIS_LIMIT 2            /* a limit switch, the protection, or a locked chip select */
#define KINETRA_AXIS_FAULT 3            /* controller error, or the controller restarted */
#define KINETRA_AXIS_NO_COMMUNICATION 4

/* Results of the object interface's operations, and the manipulator state its GetState reports. */
#define KINETRA_OBJECT_DONE 1
#define KINETRA_OBJECT_REFUSED (-1)
#define KINETRA_STATE_MOVING 0
#define KINETRA_STATE_AT_REST 1
#define KINETRA_STATE_AXIS_ERROR 2
#define KINETRA_STATE_NO_COMMUNICATION 3

#if defined(__GNUC__)
#define KINETRA_API __attribute__((visibility("default")))
#else
#define KINETRA_API
#endif

/* The record sizes are checked where they are compiled (C99: an array of negative size fails). */
#if defined(__cplusplus)
#define KINETRA_STATIC_ASSERT(condition, text) static_assert(condition, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KINETRA_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#else
#define KINETRA_JOIN2(a, b) a##b
#define KINETRA_JOIN(a, b) KINETRA_JOIN2(a, b)
#define KINETRA_STATIC_ASSERT(condition, text) \
  typedef char KINETRA_JOIN(kinetra_size_check_, __LINE__)[(condition) ? 1 : -1]
#endif

/* Records: packed, little-endian, texts zero-terminated UTF-8 ("mm", or the degree sign "\xC2\xB0"). */
#pragma pack(push, 1)

/* One axis of the manipulator information record. */
typedef struct QLNAxisRecord {
  char name[32];      /* at most 31 bytes */
  char unit[32];      /* position unit */
  uint8_t rotary;     /* 1 rotary, 0 linear */
  uint8_t present;    /* always 1 for a described axis */
  double minPosition; /* MinPosition */
  double maxPosition; /* MaxPosition */
} QLNAxisRecord;

/* QLN_MA_GetManipulatorInfo: 497 bytes; all zero without a manipulator. */
typedef struct QLNManipulatorInfo {
  int32_t axisCount;     /* 0 without a manipulator */
  QLNAxisRecord axes[6]; /* the first six axes; zero for absent ones */
  uint8_t present;       /* 1 when a manipulator exists */
} QLNManipulatorInfo;

/* The object interface's GetAxesInfo: one per axis. */
typedef struct AxisInfoRecord {
  char name[255];
  char positionUnit[255];
  char positionUnit2[255]; /* the position unit again */
  uint8_t linear;          /* 1 linear, 0 rotary */
  uint8_t reserved1[2];    /* not written */
  double minPosition;
  double maxPosition;
  uint8_t moveLoading;    /* a move is being prepared */
  uint8_t directionConst; /* direction of a continuous move: 1 forward */
  uint8_t reserved2[6];   /* not written */
} AxisInfoRecord;

/* The object interface's GetAxesStatus: one per axis. */
typedef struct AxisStatusRecord {
  int32_t code; /* KINETRA_AXIS_...: 1 moving, 0 at rest, -1 other, 2 at a limit switch, 3 controller error,
                   4 no communication */
  char text[255]; /* the axis's status text, "Unknown" when there is none */
  uint8_t calibrationAvailable;
  uint8_t rotary;
  uint8_t calibrated;
  uint8_t arrived; /* at rest with its move completed */
  uint8_t reserved; /* not written */
} AxisStatusRecord;

#pragma pack(pop)

KINETRA_STATIC_ASSERT(sizeof(QLNAxisRecord) == 82, "QLNAxisRecord is 82 bytes");
KINETRA_STATIC_ASSERT(sizeof(QLNManipulatorInfo) == 497, "QLNManipulatorInfo is 497 bytes");
KINETRA_STATIC_ASSERT(sizeof(AxisInfoRecord) == 792, "AxisInfoRecord is 792 bytes");
KINETRA_STATIC_ASSERT(sizeof(AxisStatusRecord) == 264, "AxisStatusRecord is 264 bytes");

/* A window handle of the library's own window layer. Outside hosts have none: pass NULL. */
typedef struct HWND__* KinetraWindow;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Starting the manipulator (its main window) ----
 * Each reads config.ini of the current directory, which names the configuration file, and loads
 * it. 0 done; -1 when a manipulator is initialised already or no window could be made. */
KINETRA_API int32_t QLN_MA_Initialize(int32_t unused);
KINETRA_API int32_t QLN_MA_InitializeWithPath(int32_t unused1, int32_t unused2);
/* Also starts the ZeroMQ request server on tcp://127.0.0.1:<PortTCP>; a remote close request
 * posts WM_CLOSE to host (NULL: nobody is told; QLN_MA_Status then answers 3). */
KINETRA_API int32_t QLN_MA_InitializeServer(KinetraWindow host);
/* Shows the window for that host window, without a manipulator for the other functions. */
KINETRA_API int32_t QLN_MA_InitializeEXE(KinetraWindow host);
/* 0 when the window exists already (nothing else happens), else as QLN_MA_Initialize. */
KINETRA_API int32_t LV_InitializeManip(void);

/* ---- State ----
 * Status code: 0 moving; 1 at rest (every axis's move is over, also one that ended on a limit
 * switch: compare the positions read back with the targets); 2 an axis was stopped (a stop)
 * since the last move request; 3 no manipulator, or an axis in error; 4 an axis has no
 * communication with its controller. No configuration loaded: 1 with LV_GetCountAxisOfManip 0. */
KINETRA_API int32_t QLN_MA_Status(void);
KINETRA_API int32_t LV_StatusManip(void);
/* Number of axes; -1 without a manipulator. */
KINETRA_API int32_t LV_GetCountAxisOfManip(void);
/* Fills the record (sizeof(QLNManipulatorInfo) bytes); 0, or -1 for a NULL pointer. */
KINETRA_API int32_t QLN_MA_GetManipulatorInfo(void* record);
KINETRA_API int32_t QLN_MA_GetAxisInfo(void* record); /* the same */
/* "Manipulator " KINETRA_VERSION_TEXT, "" without a manipulator; valid until this thread's next call. */
KINETRA_API const char* QLN_MA_GetLibInfo(void);

/* ---- Moves ----
 * Targets outside [MinPosition, MaxPosition] of a linear axis (by more than 0.001) are refused:
 * nothing moves and a message names the axis, the target and the range; so are non-finite targets
 * and velocities. An axis whose target is within 0.001 of its position stays and is not checked.
 * A velocity of 0 means 1.0; others are brought into [MinVelocity, MaxVelocity]. On a rotary axis
 * with ShorterRoad=1 the target is a position in the range, reached the shorter way round.
 *
 * All axes (six entries each). Returns 0 in every case, also when the move was refused; it
 * returns once the manipulator reports moving, or after about 5 s when nothing starts; an axis
 * whose controller does not answer holds it up to about 15 s plus its failed sends (see the docs:
 * do not move while QLN_MA_Status is 4). Poll QLN_MA_Status for the end of the move. */
KINETRA_API int32_t QLN_MA_MoveTo(double* targets, double* velocities);
/* One axis by index; every other axis is sent to where it is at that moment (which stops one that
 * is moving). 0 started; -1 no manipulator; -2 no such axis; -3 refused, or not every axis it
 * moves was started (a controller that did not take its start, which a message names; a No to
 * its question; a stop in between) (KINETRA_DONE ...). */
KINETRA_API int32_t LV_MoveToAxis(int32_t axis, double target);
KINETRA_API int32_t LV_MoveToAxisVelocity(int32_t axis, double target, double velocity);
/* Positions (folded into the range) and velocities of the first six axes; no wait. */
KINETRA_API int32_t QLN_MA_ReadPos(double* positions, double* velocities); /* 0 */
KINETRA_API int32_t LV_ReadPosManip(double* positions, double* velocities); /* 0, -1 without a manipulator */
/* Stops every axis: returns once every controller has had one try of the stop (answered, or one
 * ProtocolTimeOut without an answer); a controller that did not answer gets the re-sends after. */
KINETRA_API int32_t QLN_MA_Stop(void);   /* 0 */
KINETRA_API int32_t LV_StopManip(void);  /* 0, -1 without a manipulator */

/* ---- The main window ---- */
/* Shows the setup window; false without a manipulator. */
KINETRA_API bool QLN_MA_Setup(void);
KINETRA_API int32_t QLN_MA_LockGUI(void);   /* disables the main window; 0 */
KINETRA_API int32_t QLN_MA_UnlockGUI(void); /* enables it again; 0 */
KINETRA_API int32_t QLN_MA_DisplayMessages(int32_t unused); /* 0 with a main window, else 3 */

/* ---- Kept for old callers: they change nothing ---- */
KINETRA_API int32_t QLN_MA_Reset(void);                   /* 0 */
KINETRA_API int32_t QLN_MA_TestCommunication(int32_t unused); /* 0 */
KINETRA_API int32_t QLN_MA_InitAxis(int32_t unused);      /* 0 */
KINETRA_API int32_t QLN_MA_GetPath(int32_t unused);       /* 0 */
KINETRA_API int32_t QLN_MA_SetPath(int32_t unused);       /* 0 */
KINETRA_API int32_t QLN_MA_GetResolution(int32_t* out, int32_t unused); /* *out = 10000; 0 */
KINETRA_API int32_t QLN_MA_CheckDistWithRes(int32_t unused1, int32_t unused2); /* 0 */
KINETRA_API int32_t QLN_MA_GetError(int32_t unused);      /* 0 */
KINETRA_API void GetAxisStatus(int32_t unused1, int32_t unused2);
KINETRA_API int32_t GetControlMenu(void);                 /* 0 */

/* ---- The object interface ----
 * A new manipulator of its own, without the main window; the caller owns it and deletes it
 * through its virtual destructor. It is a C++ object: C hosts cannot call it (see AbstractManipulator). */
KINETRA_API void* CreateObject(void);

#ifdef __cplusplus
}  /* extern "C" */

#include <string>

/* What CreateObject returns (as void*; cast it to AbstractManipulator*). A C++ host needs the
 * same compiler family and C++ library as the build (std::string crosses the interface). The
 * order of the operations is the interface: it never changes. Operations return 1 done, -1
 * refused (KINETRA_OBJECT_DONE, KINETRA_OBJECT_REFUSED); an axis index or name that matches no
 * axis changes nothing. */
class AbstractManipulator {
 public:
  virtual ~AbstractManipulator() = default;
  /* Target of the next move, in folded coordinates; a rotary axis with ShorterRoad goes the
   * shorter way. -1 (nothing stored) when it is not a finite number; a target beyond a linear
   * axis's range is stored, and RunAll and MoveAxis refuse it. */
  virtual int32_t SetAxisTarget(double position, int32_t axis) = 0;
  /* Brought into [MinVelocity, MaxVelocity]; -1 (nothing stored) when it is not a finite number. */
  virtual int32_t SetAxisVelocity(double velocity, int32_t axis) = 0;
  /* Continuous move, forward when direction >= 0 (written to the configuration file). */
  virtual int32_t SetAxisContinuous(int32_t direction, int32_t axis) = 0;
  /* Starts every axis at its target; skipConfirmation non-zero skips the axes' confirmation boxes. */
  virtual int32_t RunAll(int32_t skipConfirmation) = 0;
  virtual int32_t MoveAxis(std::string name) = 0;
  virtual int32_t StopAll() = 0;
  virtual int32_t StopAxis(std::string name) = 0;
  /* flags[i] 0 switches axis i's motor current off (magnetic silence), non-zero on again. */
  virtual int32_t SetCurrentFlags(const char* flags, int32_t count) = 0;
  virtual int32_t GetCurrentFlags(char* flags, int32_t count) = 0;
  /* Folded positions, folded targets and velocities of axes 0 .. count-1. */
  virtual int32_t ReadPositions(double* positions, double* targets, double* velocities, int32_t count) = 0;
  virtual int32_t GetAxesInfo(AxisInfoRecord* records, int32_t count) = 0;
  virtual int32_t CalibrateAxis(int32_t axis) = 0;
  virtual int32_t GetAxesStatus(AxisStatusRecord* records, int32_t count) = 0;
  virtual int32_t GetAxesCount(int32_t* count) = 0;
  /* *value 1 on entry: the first axis's servo value; otherwise the manipulator state
   * (KINETRA_STATE_...: 0 moving, 1 at rest, 2 an axis in error, 3 no communication). */
  virtual int32_t GetState(int32_t* value) = 0;
  /* Adds the file's axes to those the object has: load once per object (a new object for another
   * file). A second load keeps the axes held, reads each again from its own section, and adds
   * more from sections the file may not have. */
  virtual int32_t LoadConfiguration(char* path) = 0;
  virtual int32_t SaveConfiguration(char* path) = 0;
  virtual void Reserved1() = 0; /* keeps its place; does nothing */
  virtual void* GetSetupForm() = 0;
  virtual void Reserved2() = 0; /* keeps its place; does nothing */
  virtual void* GetCalibrationForm() = 0;
  virtual std::string GetConfigPath() = 0;
  virtual std::string GetInterfaceVersion() = 0; /* KINETRA_OBJECT_INTERFACE_VERSION */
};
#endif /* __cplusplus */

#endif /* KINETRA_H */
