// The fatal error screen, the check of a file result, and the DOS error texts.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

extern uint8_t FatalExitCode;

void InitFatalError();  // FatalExitCode := 1
[[noreturn]] void FatalError(const CountedString& action, const CountedString& message,
                             const CountedString& details);
void CheckIoResult(uint8_t code, const CountedString& action, const CountedString& file_name);
CountedString DosErrorText(uint8_t code);
