// Code page 850 on the host side: the character each glyph depicts, and conversions between the
// host's UTF-8 and the program's code page 850 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character that the glyph of each code depicts on the PC's screen: the PC symbols for
// 01h-1Fh, a blank for 00h, the house for 7Fh, the no-break space for FFh.
extern const char32_t kCodePage850Glyphs[256];

std::string GlyphToUtf8(uint8_t code);
// Appends the UTF-8 form of one character.
void AppendUtf8(std::string& out, char32_t c);
// Text conversions: control codes pass unchanged; a character code page 850 lacks, or a byte
// that is not UTF-8, becomes '?'.
std::string Cp850ToUtf8(std::string_view bytes);
std::string Utf8ToCp850(std::string_view text);
// The code page 850 code of a character, or -1.
int UnicodeToCp850(char32_t c);
// Decodes one UTF-8 character at `index` and moves past it; false for a malformed byte.
bool DecodeUtf8(std::string_view text, size_t& index, char32_t& c);
