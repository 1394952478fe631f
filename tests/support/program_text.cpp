#include "program_text.h"

#include <cstdint>

#include "code_page_850.h"

std::string Cp850(const std::string& utf8) { return Utf8ToCp850(utf8); }

CountedString TextOf(const std::string& utf8) {
  std::string bytes = Cp850(utf8);
  return TextOfBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string BytesOf(const CountedString& text) {
  return std::string(reinterpret_cast<const char*>(text.text), text.length);
}

std::string Utf8(const CountedString& text) { return Cp850ToUtf8(BytesOf(text)); }
