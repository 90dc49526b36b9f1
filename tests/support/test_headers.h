#pragma once
// The library headers nearly every test program reads, compiled once per build and reused by
// every test program (orvex_add_test). Qt's headers stay out: a precompiled file that large takes
// longer to load than most test files take to parse the few Qt headers they use. The tests of
// windows, which parse many, add test_window_headers.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

