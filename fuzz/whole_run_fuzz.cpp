// Whole runs in the headless host on arbitrary file contents and keys: every run ends by itself
// with its exit code, releases its extended memory, and its screen image holds one row per
// display line.
#include <cstdio>
#include <cstdlib>

#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = fuzzing::WholeRunViolation(fuzzing::ScratchDrive(), data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "whole run: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
