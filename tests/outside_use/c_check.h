/* What the C host programs share: checks that name what failed on standard error, and a short
 * pause for their polls. */
#ifndef C_CHECK_H
#define C_CHECK_H

#include <stdio.h>
#include <time.h>

static int failures = 0;

static void check(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

static void pause_20ms(void) {
  const struct timespec step = {0, 20 * 1000 * 1000};
  nanosleep(&step, NULL);
}

#endif
