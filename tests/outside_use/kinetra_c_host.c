/* A C host of the installed Kinetra.so, built from the installed kinetra.h alone: it starts the
 * manipulator that config.ini of the current directory names (X linear -100..100 mm, R rotary
 * 0..360 degrees), reads the records, moves, reads back and stops. Exit 0 when every check held. */
#define _POSIX_C_SOURCE 199309L
#include <string.h>

#include "c_check.h"
#include "kinetra.h"

/* Polls the status code until it is wanted, for at most a minute. */
static int wait_for_status(int32_t wanted) {
  int i;
  for (i = 0; i < 3000; ++i) {
    if (QLN_MA_Status() == wanted) return 1;
    pause_20ms();
  }
  return 0;
}

static int near(double a, double b) { return a - b < 1e-6 && b - a < 1e-6; }

int main(void) {
  QLNManipulatorInfo info;
  double targets[6] = {7.25, 90.0, 0, 0, 0, 0};
  double velocities[6] = {10.0, 30.0, 0, 0, 0, 0};
  double positions[6], speeds[6];
  int32_t resolution = 0;

  check(QLN_MA_Status() == KINETRA_STATUS_NOT_READY, "no manipulator before the initialisation");
  check(QLN_MA_Initialize(0) == 0, "QLN_MA_Initialize");
  check(strcmp(QLN_MA_GetLibInfo(), "Manipulator " KINETRA_VERSION_TEXT) == 0, "the version the header names");

  memset(&info, 0xEE, sizeof info);
  check(QLN_MA_GetManipulatorInfo(&info) == 0, "QLN_MA_GetManipulatorInfo");
  check(info.axisCount == 2 && info.present == 1, "two axes, a manipulator");
  check(strcmp(info.axes[0].name, "X") == 0 && strcmp(info.axes[0].unit, "mm") == 0 && info.axes[0].rotary == 0 &&
            info.axes[0].present == 1 && info.axes[0].minPosition == -100.0 && info.axes[0].maxPosition == 100.0,
        "axis X in the record");
  check(strcmp(info.axes[1].name, "R") == 0 && strcmp(info.axes[1].unit, "\xC2\xB0") == 0 && info.axes[1].rotary == 1 &&
            info.axes[1].minPosition == 0.0 && info.axes[1].maxPosition == 360.0,
        "axis R in the record");
  check(info.axes[2].name[0] == 0 && info.axes[2].present == 0, "absent axes are zero");
  check(LV_GetCountAxisOfManip() == 2, "LV_GetCountAxisOfManip");

  check(wait_for_status(KINETRA_STATUS_AT_REST), "the axes at rest");
  check(QLN_MA_MoveTo(targets, velocities) == 0, "QLN_MA_MoveTo");
  check(wait_for_status(KINETRA_STATUS_AT_REST), "the move ended");
  check(QLN_MA_ReadPos(positions, speeds) == 0, "QLN_MA_ReadPos");
  check(near(positions[0], 7.25) && near(positions[1], 90.0), "the positions reached");
  check(near(speeds[0], 10.0) && near(speeds[1], 30.0), "the velocities of the move");
  check(LV_MoveToAxis(6, 1.0) == KINETRA_NO_SUCH_AXIS && LV_MoveToAxis(-1, 1.0) == KINETRA_NO_SUCH_AXIS,
        "LV_MoveToAxis of no axis");
  check(QLN_MA_Stop() == 0, "QLN_MA_Stop");
  check(QLN_MA_GetResolution(&resolution, 0) == 0 && resolution == 10000, "QLN_MA_GetResolution");
  printf("%s: X %.3f mm, R %.3f degrees\n", failures == 0 ? "kinetra.h host ok" : "kinetra.h host FAILED", positions[0],
         positions[1]);
  return failures == 0 ? 0 : 1;
}
