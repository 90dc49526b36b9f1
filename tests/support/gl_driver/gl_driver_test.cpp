// A program of an AddressSanitizer build on X keeps Mesa's GL driver loaded after Qt has closed the
// display: a driver that holds a block in its globals leaves nothing for the leak check at exit,
// which reports a block of an unloaded library from an unknown module that no suppression can
// name. The driver is a stand-in that holds such a block (held_block_dri.c); unloaded, the check
// fails this program at exit.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cstdlib>
#include <string>

namespace {

const std::string kDriver = std::string(ORVEX_HELD_BLOCK_DRIVER_DIR) + "/swrast_dri.so";

// Whether the program has that file loaded now (looked up without taking a reference to it).
bool Loaded(const std::string& file) {
  struct Search {
    const std::string* file;
    bool found;
  } search{&file, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && *s->file == info->dlpi_name) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

TEST(GlDriverOnScreen, StaysLoadedOnceTheDisplayIsClosed) {
  ::setenv("LIBGL_DRIVERS_PATH", ORVEX_HELD_BLOCK_DRIVER_DIR, 1);
  {
    int argc = 1;
    char name[] = "gl_driver_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // A GL context as the manipulator's main window makes one.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    ASSERT_TRUE(Loaded(kDriver)) << "Qt's GL context did not load the stand-in driver";
    context.doneCurrent();
  }
  EXPECT_TRUE(Loaded(kDriver)) << "the GL driver was unloaded with the display";
}

}  // namespace
