// The viewer's font: the code page 850 base font with the glyphs of the 14 Western codes
// replaced, built at compile time, and its loading through the BIOS.
#include "font/western_font.h"

#include "platform/platform.h"

namespace {

struct GlyphTable {
  uint8_t bytes[4096];
};

constexpr GlyphTable kBaseFont = {{
#include "font/base_font.inc"
}};

// Drawn for the font: œ, an o joined to an e, on the rows and baseline of o and e (5 to 11).
constexpr uint8_t kLigatureOe[16] = {
    0x00, 0x00, 0x00, 0x00, 0x00,
    0x6C,  // .##.##..
    0xD2,  // ##.#..#.
    0xD2,  // ##.#..#.
    0xDE,  // ##.####.
    0xD0,  // ##.#....
    0xD2,  // ##.#..#.
    0x6C,  // .##.##..
    0x00, 0x00, 0x00, 0x00,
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

}  // namespace

const uint8_t (&ViewerFont)[4096] = kViewerFont.bytes;

void InitFontLoader() {}

void LoadUserFont(const uint8_t* font) { BiosLoadUserFont(font, 16, 0, 256, 0); }
