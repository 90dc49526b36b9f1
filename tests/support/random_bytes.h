#pragma once
// Bytes that look like a damaged file: the same pseudo-random run for the same seed.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}
