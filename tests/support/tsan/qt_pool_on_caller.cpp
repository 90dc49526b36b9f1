// Loaded into every process of a ThreadSanitizer test run (see CMakeLists.txt here): Qt's work
// handed to its global thread pool runs on the calling thread instead.
//
// The system's Qt is not built with the sanitizer and passes work to its pool threads under its
// own futex-based locks, which the sanitizer cannot see; every block such a task allocates or
// frees would be reported as a race. Qt's image conversion and smooth scaling (behind every
// painted or grabbed window) split large images into tasks this way and wait for all of them, so
// running each task at once on the caller gives the same pixels with no hand-off to see. No Qt
// library has to be left out of the checks for it.
#include <QThreadPool>

#include <functional>

void QThreadPool::start(std::function<void()> functionToRun, int /*priority*/) { functionToRun(); }
