/*
 * kth9.h: the C interface of KTH9.so, the two-zone heating (bakeout) controller driver, for
 * callers without an object model (a LabVIEW-style program, C, Python ctypes).
 *
 * Self-contained: a C99 (or C++) compiler needs nothing but this file. Link with the library
 * (cc host.c -L<run dir> -l:KTH9.so -Wl,-rpath,<run dir>) or load it with dlopen and dlsym.
 *
 * One instance per process: InitKTH builds the driver, its device thread and its panel, and
 * reads the driver's settings from ./defaultGMU; CloseKTH takes everything down again (call it
 * before the process ends). Zones are 1 and 2. Temperatures are in the zone's display units,
 * times in minutes, as the controller reports them; values are truncated to integers.
 *
 * Results: -1 not initialised, or a zone other than 1 and 2, or a value out of range;
 * -2 (KTH9_NOT_SAVED) the settings could not be written to ./defaultGMU (a full disk, a folder or
 * file the process may not write): the file is left as it was, and a message says why;
 * -3 no communication with the controller (before its first answer, or while it does not answer;
 * a setting made then is sent when it answers again).
 *
 * Threads: InitKTH and CloseKTH must not run at the same time as any other call; the other
 * functions may be called from any thread.
 */
#ifndef KTH9_H
#define KTH9_H

#include <stdint.h>

/* The revision of this interface. */
#define KTH9_INTERFACE_VERSION 1

/* SaveParametersKTH: the settings were not saved; ./defaultGMU is as it was. */
#define KTH9_NOT_SAVED (-2)

#if defined(__GNUC__)
#define KTH9_API __attribute__((visibility("default")))
#else
#define KTH9_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* directory becomes the process's current directory (relative paths resolve against it).
 * 0 done; -1 initialised already. */
KTH9_API int32_t InitKTH(const char* directory);
/* Non-zero when it released the frame provider library; 0 otherwise (also when not initialised). */
KTH9_API int32_t CloseKTH(void);

/* The zone's value; -1 or -3 as above. */
KTH9_API int32_t GetCurrentTemp(int32_t zone);
KTH9_API int32_t GetHeatingTime(int32_t zone);
KTH9_API int32_t GetHeatingMode(int32_t zone); /* 1 timer, 2 manual */
KTH9_API int32_t GetTargetTime(int32_t zone);
KTH9_API int32_t GetTargetTemp(int32_t zone);
/* 1 regulator on, 0 off (also before the first answer and for a bad zone); 1 when not initialised. */
KTH9_API uint8_t GetStateKTH(int32_t zone);

/* 0 requested (the device thread sends it in its next cycle); -1 or -3 as above. */
KTH9_API int32_t SetHeatingTemp(int32_t zone, int32_t temperature); /* 1 .. 400 */
KTH9_API int32_t SetHeatingTime(int32_t zone, int32_t minutes);     /* 1 .. 5999 */
KTH9_API int32_t SetHeatingMode(int32_t zone, int32_t mode);        /* 1 timer, 2 manual */
KTH9_API int32_t SetTurnOnHeating(int32_t zone, int32_t on);        /* low byte non-zero: on */

/* Writes the settings to ./defaultGMU in one piece, replacing the old file only when the whole new
 * one is written; 0 done, -1 not initialised, KTH9_NOT_SAVED (-2) not written. */
KTH9_API int32_t SaveParametersKTH(void);
/* The controller's last 64-bit status word (bit 0: no communication); 0 when not initialised. */
KTH9_API uint64_t GetStatus(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* KTH9_H */
