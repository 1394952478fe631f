// Whole runs on UTF-8 texts: each is shown exactly as the same text written in code page 850.
#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::CheckInput("utf-8 text", fuzzing::Utf8TextViolation, data, size);
}
