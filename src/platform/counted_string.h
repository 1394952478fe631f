// CountedString: every text of the program, a length byte and up to 255 bytes of code page 850.
// Operations that would overflow cut the text; nothing is ever written past the 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct CountedString {
  uint8_t length;
  uint8_t text[255];
};

// The text of a string literal (the program's literals are already code page 850 bytes).
template <size_t N>
constexpr CountedString MakeText(const char (&literal)[N]) {
  static_assert(N - 1 <= 255, "a text holds at most 255 characters");
  CountedString s{};
  s.length = static_cast<uint8_t>(N - 1);
  for (size_t i = 0; i + 1 < N; ++i) s.text[i] = static_cast<uint8_t>(literal[i]);
  return s;
}

// The text of `count` bytes, cut to 255.
CountedString TextOfBytes(const uint8_t* bytes, size_t count);

// Appends, cutting at 255 characters.
void AppendText(CountedString& to, const CountedString& tail);
void AppendChar(CountedString& to, uint8_t character);
// The decimal form of a signed value: a minus sign when negative, no leading blanks or zeros.
void AppendDecimal(CountedString& to, int32_t value);
CountedString DecimalText(int32_t value);

// Cuts the text to its first `length` characters (no change when it is shorter).
void CutText(CountedString& s, uint8_t length);
