// The character a glyph depicts, for hosts that show the PC's screen as text: whatever font is
// loaded, a cell shows the character whose glyph it has.
#pragma once

#include <cstdint>

// The Unicode character whose glyph in the adapter's code page 850 font, or the viewer font's
// œ, has exactly these 16 rows; U+0000 when no known character has them. Blank glyphs give a
// blank (U+0020).
char32_t GlyphCharacter(const uint8_t* glyph16);
