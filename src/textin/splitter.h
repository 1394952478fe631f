// The line splitter: display lines of at most 80 columns from the reader's bytes.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

constexpr uint8_t ContinuationMark = 0x00;

extern CountedString CurrentLine;  // the display line formed by the last NextLine
extern CountedString CarryOver;    // what the next display line begins with

void NextLine();
