// The terminal host's input decoder on arbitrary bytes: the same events however the bytes are
// cut into reads, and nothing left pending once the waits are over.
#include "scratch_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzing::CheckInput("terminal input", fuzzing::TerminalInputViolation, data, size);
}
