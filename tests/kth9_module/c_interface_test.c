/* The C interface as a plain C caller uses it: KTH9.so opened with dlopen, a run directory of
 * its own with the plug-ins and ./defaultGMU, the controller simulator program on a
 * pseudo-terminal linked as COM7, readings, settings, saves on a full disk, a lost line, close, a
 * second life, and a host that unloads the library without CloseKTH. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)
#define REQUIRE(cond)                                                    \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: required: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                          \
    }                                                                    \
  } while (0)

typedef int32_t (*IntOfChars)(const char*);
typedef int32_t (*IntOfVoid)(void);
typedef int32_t (*IntOfInt)(int32_t);
typedef uint8_t (*ByteOfInt)(int32_t);
typedef int32_t (*IntOfIntInt)(int32_t, int32_t);
typedef uint64_t (*WordOfVoid)(void);

static IntOfChars InitKTH;
static IntOfVoid CloseKTH, SaveParametersKTH;
static IntOfInt GetCurrentTemp, GetHeatingMode, GetTargetTemp, GetTargetTime;
static ByteOfInt GetStateKTH;
static IntOfIntInt SetHeatingTemp, SetHeatingTime, SetHeatingMode, SetTurnOnHeating;
static WordOfVoid GetStatus;

static void Link(const char* target, const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  unlink(path);
  if (symlink(target, path) != 0) fprintf(stderr, "symlink %s: %s\n", path, strerror(errno));
}

static void MakeDirs(const char* root) {
  const char* subdirs[] = {"", "/dll", "/dll/objects", "/dll/forms", "/DeviceStatus", "/com"};
  char path[4096];
  for (size_t i = 0; i < sizeof subdirs / sizeof *subdirs; ++i) {
    snprintf(path, sizeof path, "%s%s", root, subdirs[i]);
    mkdir(path, 0755);
  }
}

/* Polls with a generous limit; the condition is re-evaluated every 50 ms. */
#define WAIT_UNTIL(cond)                                        \
  ({                                                            \
    int met_ = 0;                                               \
    for (int i_ = 0; i_ < 1200 && !(met_ = (cond)); ++i_) {     \
      struct timespec pause_ = {0, 50 * 1000 * 1000};           \
      nanosleep(&pause_, NULL);                                 \
    }                                                           \
    met_;                                                       \
  })

/* Makes the saved port name "COM7" in ./defaultGMU. */
static int SetPort(const char* root) {
  char path[4096];
  snprintf(path, sizeof path, "%s/defaultGMU", root);
  FILE* in = fopen(path, "rb");
  if (!in) return 0;
  static char text[1 << 20];
  size_t size = fread(text, 1, sizeof text - 1, in);
  fclose(in);
  text[size] = 0;
  char* port = strstr(text, "PortNo=");
  if (!port) return 0;
  char* rest = port + strcspn(port, "\r\n");
  FILE* out = fopen(path, "wb");
  if (!out) return 0;
  fwrite(text, 1, (size_t)(port - text), out);
  fputs("PortNo=COM7", out);
  fputs(rest, out);
  fclose(out);
  return 1;
}

/* The whole file into text (at most size - 1 bytes); its length, or -1 when it cannot be read. */
static long ReadWhole(const char* path, char* text, size_t size) {
  FILE* in = fopen(path, "rb");
  if (!in) return -1;
  size_t got = fread(text, 1, size - 1, in);
  fclose(in);
  text[got] = 0;
  return (long)got;
}

/* SaveParametersKTH on a disk with no room left for a new settings file: the process may not
 * write a file past 64 bytes (RLIMIT_FSIZE), the signal that would end it ignored. */
static int32_t SaveOnFullDisk(void) {
  struct rlimit old, full;
  if (getrlimit(RLIMIT_FSIZE, &old) != 0) return 99;
  full = old;
  full.rlim_cur = 64;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &full) != 0) return 99;
  int32_t result = SaveParametersKTH();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  return result;
}

/* Removes the first line that starts with key from the file: a file of an earlier version, which
 * a save must complete. */
static int DropLine(const char* path, const char* key) {
  static char text[1 << 20];
  long size = ReadWhole(path, text, sizeof text);
  char* line = size < 0 ? NULL : strstr(text, key);
  if (!line) return 0;
  char* rest = line + strcspn(line, "\n");
  if (*rest) ++rest;
  FILE* out = fopen(path, "wb");
  if (!out) return 0;
  fwrite(text, 1, (size_t)(line - text), out);
  fputs(rest, out);
  fclose(out);
  return 1;
}

static void* Symbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) fprintf(stderr, "missing export %s\n", name);
  return symbol;
}

static void SayExitHandlersRun(void) {
  fputs("[host] exit handlers run\n", stderr);
  fflush(stderr);
}

/* The child's part: initialise, wait for the controller, unload, end. */
static int UnloadingHost(const char* root) {
  char path[4096];
  snprintf(path, sizeof path, "%s/KTH9.so", ORVEX_RUN_DIR);
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  REQUIRE(library != NULL);
  IntOfChars init = (IntOfChars)Symbol(library, "InitKTH");
  IntOfInt temperature = (IntOfInt)Symbol(library, "GetCurrentTemp");
  REQUIRE(init && temperature);
  REQUIRE(init(root) == 0);
  REQUIRE(WAIT_UNTIL(temperature(1) != -3));
  dlclose(library);
  /* Registered last, so the first exit handler to run. */
  atexit(SayExitHandlersRun);
  return 0;
}

static int RunUnloadingHost(const char* root) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 0;
  self[n] = 0;
  int err[2];
  if (pipe(err) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  char* argv[] = {self, "--unloading-host", (char*)root, NULL};
  pid_t child;
  int spawned = posix_spawn(&child, self, &actions, NULL, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  static char text[1 << 16];
  size_t size = 0;
  /* Read its output until it ends; a child that hangs is killed after two minutes. */
  time_t deadline = time(NULL) + 120;
  while (spawned && size < sizeof text - 1) {
    struct pollfd pfd = {err[0], POLLIN, 0};
    if (poll(&pfd, 1, 1000) == 0) {
      if (time(NULL) > deadline) {
        fputs("unloading host hangs\n", stderr);
        kill(child, SIGKILL);
        break;
      }
      continue;
    }
    ssize_t got = read(err[0], text + size, sizeof text - 1 - size);
    if (got <= 0) break;
    size += (size_t)got;
  }
  close(err[0]);
  text[size] = 0;
  int status = 0;
  if (!spawned || waitpid(child, &status, 0) != child) return 0;
  /* The interface goes while the toolkit is whole: before the process's exit handlers, which
   * run after the GUI thread has ended. */
  const char* message = strstr(text, "Error. Memory is not released. Function 'CloseKTH' was not called");
  const char* exitHandlers = strstr(text, "[host] exit handlers run");
  int said = message != NULL && exitHandlers != NULL && message < exitHandlers;
  if (!said || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fprintf(stderr, "unloading host: status %d, output:\n%s\n", status, text);
  return said && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--unloading-host") == 0) return UnloadingHost(argv[2]);
  const char* run = ORVEX_RUN_DIR;
  char root[256], path[4096], target[1024];
  snprintf(root, sizeof root, "/tmp/orvex-kth9-c-%d", (int)getpid());
  MakeDirs(root);
  const char* plugins[][2] = {{"dll/objects", "Vorlet.so"}, {"dll/objects", "Maskora.so"},
                              {"dll/forms", "Ostrel.so"},   {"dll/forms", "Birrel.so"}};
  for (size_t i = 0; i < 4; ++i) {
    snprintf(target, sizeof target, "%s/%s/%s", run, plugins[i][0], plugins[i][1]);
    snprintf(path, sizeof path, "%s/%s", root, plugins[i][0]);
    Link(target, path, plugins[i][1]);
  }
  snprintf(target, sizeof target, "%s/DeviceStatus/KTH9Status.ini", run);
  snprintf(path, sizeof path, "%s/DeviceStatus", root);
  Link(target, path, "KTH9Status.ini");
  /* The simulator program, its commands on a pipe. */
  int toSim[2], fromSim[2];
  REQUIRE(pipe(toSim) == 0 && pipe(fromSim) == 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toSim[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromSim[1], 1);
  posix_spawn_file_actions_addclose(&actions, toSim[1]);
  posix_spawn_file_actions_addclose(&actions, fromSim[0]);
  char sim[1024], comDir[512];
  snprintf(sim, sizeof sim, "%s/kth9_sim", run);
  snprintf(comDir, sizeof comDir, "%s/com", root);
  char* simArgs[] = {sim, "--link", comDir, "COM7", NULL};
  pid_t simPid;
  REQUIRE(posix_spawn(&simPid, sim, &actions, NULL, simArgs, environ) == 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toSim[0]);
  close(fromSim[1]);
  FILE* simOut = fdopen(fromSim[0], "r");
  char line[4096];
  int linked = 0;
  while (!linked && fgets(line, sizeof line, simOut)) linked = strncmp(line, "link ", 5) == 0;
  REQUIRE(linked);
  setenv("ORVEX_COM_DIR", comDir, 1);

  snprintf(path, sizeof path, "%s/KTH9.so", run);
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) fprintf(stderr, "%s\n", dlerror());
  REQUIRE(library != NULL);
  InitKTH = (IntOfChars)Symbol(library, "InitKTH");
  CloseKTH = (IntOfVoid)Symbol(library, "CloseKTH");
  SaveParametersKTH = (IntOfVoid)Symbol(library, "SaveParametersKTH");
  GetCurrentTemp = (IntOfInt)Symbol(library, "GetCurrentTemp");
  GetHeatingMode = (IntOfInt)Symbol(library, "GetHeatingMode");
  GetTargetTemp = (IntOfInt)Symbol(library, "GetTargetTemp");
  GetTargetTime = (IntOfInt)Symbol(library, "GetTargetTime");
  GetStateKTH = (ByteOfInt)Symbol(library, "GetStateKTH");
  SetHeatingTemp = (IntOfIntInt)Symbol(library, "SetHeatingTemp");
  SetHeatingTime = (IntOfIntInt)Symbol(library, "SetHeatingTime");
  SetHeatingMode = (IntOfIntInt)Symbol(library, "SetHeatingMode");
  SetTurnOnHeating = (IntOfIntInt)Symbol(library, "SetTurnOnHeating");
  GetStatus = (WordOfVoid)Symbol(library, "GetStatus");
  REQUIRE(InitKTH && CloseKTH && SaveParametersKTH && GetCurrentTemp && GetHeatingMode && GetTargetTemp &&
          GetTargetTime && GetStateKTH && SetHeatingTemp && SetHeatingTime && SetHeatingMode && SetTurnOnHeating &&
          GetStatus && dlsym(library, "GetHeatingTime"));

  /* Before InitKTH nothing is there and nothing is sent. */
  CHECK(GetStateKTH(1) == 1);
  CHECK(GetCurrentTemp(1) == -1);
  CHECK(GetStatus() == 0);
  CHECK(SetHeatingTemp(1, 250) == -1);
  CHECK(SaveParametersKTH() == -1);
  CHECK(CloseKTH() == 0);

  /* A first life writes ./defaultGMU; its port becomes COM7. A save on a full disk says it was
   * not done (-2) and leaves no file, not even an empty one. */
  snprintf(path, sizeof path, "%s/defaultGMU", root);
  REQUIRE(InitKTH(root) == 0);
  CHECK(SaveOnFullDisk() == -2);
  CHECK(access(path, F_OK) != 0);
  CHECK(SaveParametersKTH() == 0);
  CHECK(CloseKTH() != 0);
  REQUIRE(SetPort(root));

  REQUIRE(InitKTH(root) == 0);
  CHECK(InitKTH(root) == -1);
  REQUIRE(WAIT_UNTIL(GetCurrentTemp(1) != -3));
  CHECK(GetCurrentTemp(1) == 22); /* the simulator's ambient 22 °C */
  CHECK(GetCurrentTemp(3) == -1);
  CHECK((GetStatus() & 1) == 0);

  CHECK(SetHeatingTemp(1, 401) == -1);
  CHECK(SetHeatingTemp(1, 0) == -1); /* not sent, so not reported as done */
  CHECK(SetHeatingTemp(1, 250) == 0);
  CHECK(WAIT_UNTIL(GetTargetTemp(1) == 250));
  CHECK(SetHeatingTime(2, 6000) == -1);
  CHECK(SetHeatingTime(2, 90) == 0);
  CHECK(WAIT_UNTIL(GetTargetTime(2) == 90));
  CHECK(SetHeatingMode(2, 3) == -1);
  CHECK(SetHeatingMode(2, 2) == 0);
  CHECK(WAIT_UNTIL(GetHeatingMode(2) == 2));
  CHECK(SetHeatingMode(2, 1) == 0); /* timer mode is requested as timer mode */
  CHECK(WAIT_UNTIL(GetHeatingMode(2) == 1));
  CHECK(SetTurnOnHeating(3, 1) == -1);
  CHECK(SetTurnOnHeating(1, 1) == 0);
  CHECK(WAIT_UNTIL(GetStateKTH(1) == 1));
  CHECK(SetTurnOnHeating(1, 0x100) == 0); /* the low byte: off */
  CHECK(WAIT_UNTIL(GetStateKTH(1) == 0));

  /* A file that lacks a key is completed by a save; on a full disk the save says it was not done
   * and the old file stays, byte for byte. */
  REQUIRE(DropLine(path, "BaudRate="));
  static char before[1 << 16], after[1 << 16];
  long beforeSize = ReadWhole(path, before, sizeof before);
  CHECK(beforeSize > 0 && strstr(before, "PortNo=COM7") != NULL);
  CHECK(SaveOnFullDisk() == -2);
  CHECK(ReadWhole(path, after, sizeof after) == beforeSize && memcmp(before, after, (size_t)beforeSize) == 0);
  CHECK(SaveParametersKTH() == 0);
  CHECK(ReadWhole(path, after, sizeof after) > 0 && strstr(after, "BaudRate=") != NULL);
  FILE* saved = fopen(path, "rb");
  int driverSection = 0, formSection = 0;
  while (saved && fgets(line, sizeof line, saved)) {
    driverSection |= strncmp(line, "[KTH9_LabVIEW-Driver]", 21) == 0;
    formSection |= strncmp(line, "[KTH9_LabVIEW-Form]", 19) == 0;
  }
  if (saved) fclose(saved);
  CHECK(driverSection && formSection);

  /* A silent controller: -3 for getters and setters; the setting still waits for its cycle. */
  FILE* simIn = fdopen(toSim[1], "w");
  fputs("silent\n", simIn);
  fflush(simIn);
  CHECK(WAIT_UNTIL(GetCurrentTemp(1) == -3));
  CHECK(GetCurrentTemp(3) == -3);
  CHECK((GetStatus() & 1) == 1);
  CHECK(SetHeatingTemp(1, 120) == -3);
  fputs("answer\n", simIn);
  fflush(simIn);
  /* The value read back counts once a good status word says the controller answers again. */
  CHECK(WAIT_UNTIL((GetStatus() & 1) == 0));
  CHECK(WAIT_UNTIL(GetTargetTemp(1) == 120));

  CHECK(CloseKTH() != 0);
  CHECK(GetStateKTH(1) == 1);
  CHECK(GetCurrentTemp(1) == -1);

  /* A second life. */
  REQUIRE(InitKTH(root) == 0);
  CHECK(WAIT_UNTIL(GetCurrentTemp(1) != -3));
  CHECK(CloseKTH() != 0);
  dlclose(library);

  /* A host that unloads the library without CloseKTH and ends: the library's hook says so and
   * takes everything down, device thread and windows included, without a crash. */
  CHECK(RunUnloadingHost(root));

  fclose(simIn); /* the simulator ends at the end of its input */
  int status = 0;
  waitpid(simPid, &status, 0);
  char command[4200];
  snprintf(command, sizeof command, "rm -rf '%s'", root);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", root);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
