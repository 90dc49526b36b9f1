/* A C host of the installed KTH9.so, built from the installed kth9.h alone: the calls before
 * InitKTH, then the driver in the run directory given as the argument (its defaultGMU points it at
 * the heating-controller simulator), its readings and a set-point the controller confirms, and
 * CloseKTH. Exit 0 when every check held. */
#define _POSIX_C_SOURCE 199309L
#include "c_check.h"
#include "kth9.h"

int main(int argc, char** argv) {
  int32_t temperature = -3;
  int i;
  if (argc != 2) {
    fprintf(stderr, "usage: kth9_c_host RUN_DIRECTORY\n");
    return 2;
  }
  check(GetStateKTH(1) == 1 && GetStatus() == 0, "the state before InitKTH");
  check(GetCurrentTemp(1) == -1 && SetHeatingTemp(1, 100) == -1 && SaveParametersKTH() == -1, "-1 before InitKTH");
  check(CloseKTH() == 0, "CloseKTH before InitKTH");

  check(InitKTH(argv[1]) == 0, "InitKTH");
  check(InitKTH(argv[1]) == -1, "a second InitKTH");
  for (i = 0; i < 3000 && temperature == -3; ++i) {  /* -3 until the controller answers */
    temperature = GetCurrentTemp(1);
    pause_20ms();
  }
  check(temperature >= 80 && temperature <= 86, "zone 1 reads the simulator's temperature");
  check(GetCurrentTemp(3) == -1, "zone 3");
  check(SetHeatingTemp(1, 150) == 0, "a set-point of 150");
  for (i = 0; i < 3000 && GetTargetTemp(1) != 150; ++i) pause_20ms();
  check(GetTargetTemp(1) == 150, "the controller reports the set-point");
  check(SetHeatingTemp(1, 401) == -1, "a set-point of 401");
  check((GetStatus() & 1) == 0, "status word: communication");
  check(SaveParametersKTH() == 0, "SaveParametersKTH");
  check(CloseKTH() != 0, "CloseKTH releases the frame provider");
  printf("%s: zone 1 at %d\n", failures == 0 ? "kth9.h host ok" : "kth9.h host FAILED", (int)temperature);
  return failures == 0 ? 0 : 1;
}
