// Whole runs in the headless host on arbitrary file contents, keys and XMS failures: every run
// ends by itself with its exit code, releases its extended memory, and its screen image holds
// one row per display line.
#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::CheckInput("whole run", fuzzing::WholeRunViolation, data, size);
}
