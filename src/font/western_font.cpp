// The viewer's font: the code page 850 base font with the glyphs of the 14 Western codes
// replaced, built at compile time, and its loading through the BIOS.
#include "font/western_font.h"

#include <cstring>

#include "platform/platform.h"

namespace {

struct GlyphTable {
  uint8_t bytes[4096];
};

constexpr GlyphTable kBaseFont = {{
#include "fontdata/cp850_8x16.inc"
}};

// Drawn for the font: œ, the one glyph of its own.
constexpr uint8_t kLigatureOe[16] = {
#include "fontdata/oe_ligature.inc"
};

// Each Western letter shows the code page 850 glyph of the same letter.
struct GlyphCopy {
  uint8_t code;
  uint8_t source;
};
constexpr GlyphCopy kCopies[13] = {
    {0xAB, 0xAE}, {0xBB, 0xAF}, {0xC9, 0x90}, {0xE0, 0x85}, {0xE2, 0x83}, {0xE7, 0x87}, {0xE8, 0x8A},
    {0xE9, 0x82}, {0xEA, 0x88}, {0xEE, 0x8C}, {0xF4, 0x93}, {0xF9, 0x97}, {0xFB, 0x96},
};

constexpr GlyphTable MakeViewerFont() {
  GlyphTable font = kBaseFont;
  for (const GlyphCopy& copy : kCopies)
    for (int row = 0; row < 16; ++row) font.bytes[copy.code * 16 + row] = kBaseFont.bytes[copy.source * 16 + row];
  for (int row = 0; row < 16; ++row) font.bytes[0x9C * 16 + row] = kLigatureOe[row];
  return font;
}

constexpr GlyphTable kViewerFont = MakeViewerFont();

constexpr bool AllFromLowestCode() {
  for (uint8_t code : kWesternCodeList)
    if (code < kLowestWesternCode) return false;
  return true;
}
static_assert(AllFromLowestCode(), "the first pass counts the lines below kLowestWesternCode untested");

}  // namespace

const uint8_t (&ViewerFont)[4096] = kViewerFont.bytes;

void InitFontLoader() {}

void LoadUserFont(const uint8_t* font) { BiosLoadUserFont(font, 16, 0, 256, 0); }

// Whether the line holds a Western code. Every code of the set is 9Ch or above, and the
// common letters of code page 850 lie below: the line's words of eight bytes are first marked
// together, without a branch, for any byte of 9Ch or above; only a line with such a byte is
// looked at byte by byte.
bool HoldsWesternCode(const CountedString& line) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kTo9C = 0x6464646464646464ull;  // 1Ch + 64h carries into bit 7
  // A byte is 9Ch or above when its bit 7 is set and its low seven bits are 1Ch or above.
  auto high_codes = [](uint64_t word) { return ((word & kLow7) + kTo9C) & word & kHigh; };
  const uint16_t length = line.length;
  uint64_t marks = 0;
  uint64_t word;
  if (length < 8) {
    // The one word of the text's room that holds the line, its bytes past the length masked.
    std::memcpy(&word, line.text, 8);
    marks = high_codes(word) & ((1ull << (8 * length)) - 1);
  } else {
    uint16_t k = 0;
    for (; k + 8 <= length; k += 8) {
      std::memcpy(&word, line.text + k, 8);
      marks |= high_codes(word);
    }
    // The last bytes in the word that ends the line, overlapping the one before.
    std::memcpy(&word, line.text + length - 8, 8);
    marks |= high_codes(word);
  }
  if (marks == 0) return false;
  for (uint16_t k = 0; k < length; ++k)
    if (IsWesternCode(line.text[k])) return true;
  return false;
}
