// Load and save of a 125 KB INI file with 4,000 keys; bytes_per_second gives the time per MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/tzminifile.h"

namespace {

struct BenchFile {
  BenchFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zmini-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    path = dir + "/bench.ini";
    // 40 sections of 100 keys, about 31 bytes a line.
    for (int s = 0; s < 40; ++s) {
      text += "[Module" + std::to_string(s) + "-Driver]\r\n";
      for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + "=value " + std::to_string(s * 1000 + k) + " abcdefghijkl\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
  }
  ~BenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, path, text;
};

BenchFile& File() {
  static BenchFile file;
  return file;
}

void BM_IniLoad(benchmark::State& state) {
  BenchFile& file = File();
  for (auto _ : state) {
    auto ini = std::make_unique<TZMIniFile>(file.path);
    benchmark::DoNotOptimize(ini.get());
    state.PauseTiming();
    ini.reset();  // the save is measured on its own
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.text.size()));
  state.counters["file_bytes"] = static_cast<double>(file.text.size());
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMillisecond);

void BM_IniSave(benchmark::State& state) {
  BenchFile& file = File();
  int generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto ini = std::make_unique<TZMIniFile>(file.path);
    // A changed value: a store that only read its file writes nothing back.
    ini->WriteString("Module0-Driver", "Key0", "value " + std::to_string(++generation % 2));
    state.ResumeTiming();
    ini.reset();  // builds the text, writes and flushes the temporary file, renames it
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.text.size()));
}
BENCHMARK(BM_IniSave)->Unit(benchmark::kMillisecond);

// Writing every key once into a loaded store: the linear lookups of a 4,000-key file.
void BM_IniWriteAllKeys(benchmark::State& state) {
  BenchFile& file = File();
  for (auto _ : state) {
    state.PauseTiming();
    auto ini = std::make_unique<TZMIniFile>(file.path);
    state.ResumeTiming();
    for (int s = 0; s < 40; ++s)
      for (int k = 0; k < 100; ++k)
        ini->WriteString("Module" + std::to_string(s) + "-Driver", "Key" + std::to_string(k),
                         "value " + std::to_string(s * 1000 + k) + " abcdefghijkl");
    state.PauseTiming();
    ini.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IniWriteAllKeys)->Unit(benchmark::kMillisecond);

// Reading a megabyte of random bytes: thousands of bad lines, counted for the one message.
void BM_IniReadRandomBytes(benchmark::State& state) {
  std::string noise(1 << 20, '\0');
  uint32_t seed = 1;
  for (char& c : noise) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  for (auto _ : state) {
    TZMIniFile ini("");  // in memory: the message is only built, not shown
    ini.LoadFromText(noise);
    benchmark::DoNotOptimize(ini.ProblemMessage().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(noise.size()));
}
BENCHMARK(BM_IniReadRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
