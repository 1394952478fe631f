// The reader and the line splitter on arbitrary bytes: both passes alike, no line over 80
// columns, every byte of the file accounted for in the display lines.
#include <cstdio>
#include <cstdlib>

#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = fuzzing::SplitterViolation(fuzzing::ScratchDrive(), data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "splitter: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
