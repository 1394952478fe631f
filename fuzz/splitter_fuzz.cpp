// The reader and the line splitter on arbitrary bytes: both passes alike, no line over 80
// columns, every byte of the file accounted for in the display lines.
#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::CheckInput("splitter", fuzzing::SplitterViolation, data, size);
}
