// The line splitter: display lines of at most 80 columns from the reader's bytes.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// The first character of every display line that continues a wrapped line.
constexpr uint8_t ContinuationMark = 0x00;

extern CountedString CurrentLine;  // the display line formed by the last NextLine
extern CountedString CarryOver;    // what the next display line begins with (at most 20)

// Forms the next display line in CurrentLine from CarryOver and the reader's bytes: tabs to
// stops of 8, CR, LF and CR LF line ends (the byte after a CR is always dropped), and a wrap at
// 80 columns after the right-most break character (00h, blank, FFh) of columns 61 to 80, the
// rest carried behind ContinuationMark. A full line that ends the data is kept whole.
void NextLine();
