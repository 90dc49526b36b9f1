/* A plain C host without a Qt application: loads a library of ours that opens a window. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s library\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  int (*run)(void) = (int (*)(void))dlsym(lib, "host_probe_run");
  if (!run) {
    fprintf(stderr, "dlsym: %s\n", dlerror());
    return 4;
  }
  int first = run();
  int second = run(); /* the GUI thread is kept for the next window */
  int (*shutdown)(void) = (int (*)(void))dlsym(lib, "host_probe_shutdown");
  int third = shutdown ? shutdown() : 99;
  printf("host probe: %d %d %d\n", first, second, third);
  dlclose(lib);
  if (first) return 10 + first;
  if (second) return 10 + second;
  return third ? 30 + third : 0;
}
