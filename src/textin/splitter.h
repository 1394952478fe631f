// The line splitter: display lines of at most 80 columns from the reader's bytes.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// The first character of every display line that continues a wrapped line.
constexpr uint8_t ContinuationMark = 0x00;

// The characters that show as a blank cell: 00h, the blank and FFh. A line wraps after one;
// the highlight of a paragraph's first line starts after its leading ones.
inline bool IsBlankCharacter(uint8_t c) { return c == 0x00 || c == 0x20 || c == 0xFF; }

extern CountedString CurrentLine;  // the display line formed by the last NextLine
extern CountedString CarryOver;    // what the next display line begins with (at most 20)

// Forms the next display line in CurrentLine from CarryOver and the reader's bytes: tabs to
// stops of 8, CR, LF and CR LF line ends (the byte after a CR is always dropped), and a wrap at
// 80 columns after the right-most blank character (00h, blank, FFh) of columns 61 to 80, the
// rest carried behind ContinuationMark. A full line that ends the data is kept whole.
void NextLine();

// What the first pass needs of the display lines: how many, and the widest one's length.
struct LineTally {
  uint32_t lines;
  uint16_t widest;
};

// Counts into `tally` the display lines that the next NextLine calls would form, without
// forming them, for as long as each lies whole in the reader's current block, away from its
// end, and holds no tab and (unless `stop_code` is 0) no character of `stop_code` (80h or
// above) or higher; it leaves the reader and CarryOver as those calls would. It counts nothing
// when the next line is not such a line, which NextLine then forms.
void CountLines(LineTally& tally, uint8_t stop_code);
