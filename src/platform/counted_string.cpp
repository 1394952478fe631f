#include "platform/counted_string.h"

CountedString TextOfBytes(const uint8_t* bytes, size_t count) {
  CountedString s{};
  s.length = static_cast<uint8_t>(count > 255 ? 255 : count);
  for (size_t i = 0; i < s.length; ++i) s.text[i] = bytes[i];
  return s;
}

void AppendText(CountedString& to, const CountedString& tail) {
  for (size_t i = 0; i < tail.length && to.length < 255; ++i) to.text[to.length++] = tail.text[i];
}

void AppendChar(CountedString& to, uint8_t character) {
  if (to.length < 255) to.text[to.length++] = character;
}

void AppendDecimal(CountedString& to, int32_t value) {
  // Work on the magnitude as unsigned so that the most negative value is exact.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint8_t digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) AppendChar(to, '-');
  while (count > 0) AppendChar(to, digits[--count]);
}

CountedString DecimalText(int32_t value) {
  CountedString s{};
  AppendDecimal(s, value);
  return s;
}

void CutText(CountedString& s, uint8_t length) {
  if (s.length > length) s.length = length;
}
