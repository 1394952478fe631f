// Windows-1252 French letters: the detection set and the program's own 8x16 font.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// The font the program loads for a Windows-1252 text: the code page 850 font in which the 14
// codes of WesternCodes show the Windows letters. 256 glyphs of 16 rows, glyph c at 16 * c.
extern const uint8_t (&ViewerFont)[4096];

// The 14 Windows-1252 codes of French letters and guillemets whose code page 850 characters
// differ: one bit per code, bit c % 32 of word c / 32.
struct CodeSet {
  uint32_t words[8];
};
constexpr CodeSet MakeCodeSet(const uint8_t* codes, int count) {
  CodeSet set{};
  for (int i = 0; i < count; ++i) set.words[codes[i] >> 5] |= 1u << (codes[i] & 31);
  return set;
}
constexpr uint8_t kWesternCodeList[14] = {0x9C, 0xAB, 0xBB, 0xC9, 0xE0, 0xE2, 0xE7,
                                          0xE8, 0xE9, 0xEA, 0xEE, 0xF4, 0xF9, 0xFB};
constexpr CodeSet WesternCodes = MakeCodeSet(kWesternCodeList, 14);
// Every code of the set is this one or above; the common letters of code page 850 lie below.
constexpr uint8_t kLowestWesternCode = 0x9C;

void InitFontLoader();  // nothing to set

// Membership of WesternCodes; inline, as the first pass tests every character of the text.
inline bool IsWesternCode(uint8_t character) {
  return (WesternCodes.words[character >> 5] >> (character & 31)) & 1u;
}

// Whether any character of the line belongs to WesternCodes.
bool HoldsWesternCode(const CountedString& line);

// INT 10h AX=1100h: the 256 glyphs of `font` into font block 0, until the next mode set.
void LoadUserFont(const uint8_t* font);
