// The fuzz targets' drive C:: one temporary directory per process, removed at its exit.
#pragma once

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

}  // namespace fuzzing
