// What both fuzz targets share: their drive C:, one temporary directory per process removed at
// its exit, and the abort that tells libFuzzer a property broke.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "invariants.h"

namespace fuzzing {

inline const std::filesystem::path& ScratchDrive() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "feuilloir-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } remover;
  return dir;
}

using Violation = std::string (*)(const std::filesystem::path&, const uint8_t*, size_t);

// Runs one input through a check; a broken property is reported and aborts, as a crash would.
inline int CheckInput(const char* target, Violation check, const uint8_t* data, size_t size) {
  const std::string fault = check(ScratchDrive(), data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "broken property, %s: %s\n", target, fault.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzzing
