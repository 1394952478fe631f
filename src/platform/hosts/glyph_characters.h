// The character a glyph depicts, for hosts that show the PC's screen as text: whatever font is
// loaded, a cell shows the character whose glyph it has.
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"

// The Unicode character whose glyph in the adapter's code page 850 font, or the viewer font's
// œ, has exactly these 16 rows; U+0000 when no known character has them. Blank glyphs give a
// blank (U+0020).
char32_t GlyphCharacter(const uint8_t* glyph16);

// The character each code's glyph depicts in the font in effect: code page 850 with the
// adapter's own font; with a loaded font, the character of each replaced glyph. 00h and FFh
// are blanks.
void GlyphCharacters(const ScreenState& screen, char32_t out[256]);
std::string Utf8Of(char32_t c);
// The screen as text, as a reader of it sees it: 25 lines in UTF-8, each ended by a line feed,
// its shown cells' characters with the blanks at its end dropped.
std::string ScreenText(const ScreenState& screen);
