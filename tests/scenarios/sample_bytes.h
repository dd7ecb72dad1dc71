// Contents for the sources of test products: bytes that do not compress
// (Noise) and DOS text that does (Words), the same for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scenario {

inline std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

inline std::string Words(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"disk ", "file ", "setup ", "drive ", "queue ", "\r\n"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += kWords[(seed >> 16) % 6];
  }
  text.resize(size);
  return text;
}

}  // namespace scenario
