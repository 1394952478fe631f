// The hexadecimal formatters.
#include <gtest/gtest.h>

#include <string>

#include "files/hex_format.h"

namespace {

std::string Str(const CountedString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.length); }

TEST(HexFormat, FixedWidthForms) {
  const struct {
    unsigned value;
    const char* byte;
    const char* word;
  } cases[] = {{0, "00h", "0000h"},     {1, "01h", "0001h"},       {10, "0Ah", "000Ah"},
               {160, "A0h", "00A0h"},   {255, "FFh", "00FFh"},     {0x1234, nullptr, "1234h"},
               {0xBEEF, nullptr, "BEEFh"}, {65535, nullptr, "FFFFh"}};
  for (const auto& c : cases) {
    if (c.byte) {
      EXPECT_EQ(Str(HexByte(static_cast<uint8_t>(c.value))), c.byte) << c.value;
    }
    EXPECT_EQ(Str(HexWord(static_cast<uint16_t>(c.value))), c.word) << c.value;
  }
}

TEST(HexFormat, ShortFormBeginsWithADigitAndDropsNeedlessZeros) {
  const struct {
    uint8_t value;
    const char* text;
  } cases[] = {{0, "0h"},   {5, "5h"},    {10, "0Ah"}, {15, "0Fh"},   {16, "10h"},
               {37, "25h"}, {160, "0A0h"}, {165, "0A5h"}, {255, "0FFh"}};
  for (const auto& c : cases) EXPECT_EQ(Str(HexByteShort(c.value)), c.text) << int(c.value);

  // Over every byte: the value reads back, no letter leads, and no zero leads a digit pair
  // unless a letter follows it.
  for (int value = 0; value < 256; ++value) {
    std::string text = Str(HexByteShort(static_cast<uint8_t>(value)));
    ASSERT_EQ(text.back(), 'h');
    std::string digits = text.substr(0, text.size() - 1);
    EXPECT_EQ(std::stoi(digits, nullptr, 16), value) << text;
    EXPECT_TRUE(digits[0] >= '0' && digits[0] <= '9') << text;
    if (digits.size() > 1 && digits[0] == '0') {
      EXPECT_TRUE(digits[1] >= 'A') << text;
    }
  }
}

}  // namespace
