// Hexadecimal texts in the notation with a trailing "h", upper-case digits.
#include "files/hex_format.h"

namespace {

constexpr CountedString HexDigits = MakeText("0123456789ABCDEF");

void AppendDigit(CountedString& to, unsigned value) { AppendChar(to, HexDigits.text[value & 0x0F]); }

}  // namespace

void InitHexFormat() {}

CountedString HexByte(uint8_t value) {
  CountedString s{};
  AppendDigit(s, value >> 4);
  AppendDigit(s, value);
  AppendChar(s, 'h');
  return s;
}

CountedString HexWord(uint16_t value) {
  CountedString s{};
  for (int shift = 12; shift >= 0; shift -= 4) AppendDigit(s, value >> shift);
  AppendChar(s, 'h');
  return s;
}

// The shortest form that still begins with a decimal digit: the high zero goes, and a leading
// letter gets a "0" in front.
CountedString HexByteShort(uint8_t value) {
  CountedString full = HexByte(value);
  CountedString s{};
  uint8_t first = full.text[0] == '0' ? 1 : 0;
  if (full.text[first] >= 'A') AppendChar(s, '0');
  for (uint8_t i = first; i < full.length; ++i) AppendChar(s, full.text[i]);
  return s;
}
