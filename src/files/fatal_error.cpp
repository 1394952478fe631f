#include "files/fatal_error.h"

#include "platform/platform.h"

uint8_t FatalExitCode MODULE_STATE;

void InitFatalError() { FatalExitCode = 1; }
void FatalError(const CountedString&, const CountedString&, const CountedString&) { EndProcess(FatalExitCode); }
void CheckIoResult(uint8_t code, const CountedString&, const CountedString&) {
  if (code != 0) EndProcess(code);
}
CountedString DosErrorText(uint8_t) { return CountedString{}; }
