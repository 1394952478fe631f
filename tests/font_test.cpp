// The Western-letter set, the viewer's font, its loading, and the glyph-to-character map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "adapter_font.h"
#include "code_page_850.h"
#include "font/western_font.h"
#include "glyph_characters.h"
#include "machine_run.h"

namespace {

// Each Western code and the code page 850 code of the same letter.
struct WesternLetter {
  uint8_t code;
  uint8_t same_letter;  // 0 for œ, which has a glyph of its own
};
const WesternLetter kLetters[14] = {
    {0x9C, 0x00}, {0xAB, 0xAE}, {0xBB, 0xAF}, {0xC9, 0x90}, {0xE0, 0x85}, {0xE2, 0x83}, {0xE7, 0x87},
    {0xE8, 0x8A}, {0xE9, 0x82}, {0xEA, 0x88}, {0xEE, 0x8C}, {0xF4, 0x93}, {0xF9, 0x97}, {0xFB, 0x96},
};

const uint8_t* Glyph(const uint8_t* font, int code) { return font + 16 * code; }
bool SameGlyph(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

// Rows with at least one pixel set.
std::vector<int> InkedRows(const uint8_t* glyph) {
  std::vector<int> rows;
  for (int row = 0; row < 16; ++row)
    if (glyph[row] != 0) rows.push_back(row);
  return rows;
}

TEST(WesternFont, SetHoldsExactlyTheFourteenCodes) {
  std::vector<int> members;
  for (int code = 0; code < 256; ++code)
    if (IsWesternCode(static_cast<uint8_t>(code))) members.push_back(code);
  std::vector<int> expected;
  for (const WesternLetter& letter : kLetters) expected.push_back(letter.code);
  EXPECT_EQ(members, expected);
}

TEST(WesternFont, ALineHoldsAWesternCodeWhereverItStands) {
  // Lines of 0 to 80 characters of code page 850 letters (all below 9Ch) with one byte set at
  // each position in turn: found exactly when that byte is a Western code; the room past the
  // length holds Western codes, which never count.
  for (uint8_t length : {1, 7, 8, 9, 16, 17, 79, 80}) {
    for (uint8_t at = 0; at < length; ++at) {
      for (uint8_t code : {0x9B, 0x9C, 0xAB, 0xE9, 0xFB, 0xFF, 0x82}) {
        CountedString line{};
        std::fill(std::begin(line.text), std::end(line.text), uint8_t{0xE9});
        line.length = length;
        for (uint8_t k = 0; k < length; ++k) line.text[k] = static_cast<uint8_t>(k % 2 ? 0x8A : 'e');
        line.text[at] = code;
        EXPECT_EQ(HoldsWesternCode(line), IsWesternCode(code)) << int(length) << " " << int(at) << " " << int(code);
      }
    }
  }
  EXPECT_FALSE(HoldsWesternCode(CountedString{}));
}

TEST(WesternFont, ViewerFontReplacesOnlyTheWesternCodes) {
  for (int code = 0; code < 256; ++code) {
    const WesternLetter* letter = nullptr;
    for (const WesternLetter& l : kLetters)
      if (l.code == code) letter = &l;
    if (letter == nullptr) {
      EXPECT_TRUE(SameGlyph(Glyph(ViewerFont, code), Glyph(kAdapterFont, code))) << "code " << code;
    } else if (letter->same_letter != 0) {
      EXPECT_TRUE(SameGlyph(Glyph(ViewerFont, code), Glyph(kAdapterFont, letter->same_letter))) << "code " << code;
    }
  }
  // œ is new, and sits on the rows and baseline of o and e.
  const uint8_t* oe = Glyph(ViewerFont, 0x9C);
  EXPECT_FALSE(SameGlyph(oe, Glyph(kAdapterFont, 0x9C)));
  EXPECT_EQ(InkedRows(oe), (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(InkedRows(oe), InkedRows(Glyph(kAdapterFont, 'o')));
  EXPECT_EQ(InkedRows(oe), InkedRows(Glyph(kAdapterFont, 'e')));
}

// Every code of the base font depicts its own code page 850 character, so no two characters
// share a glyph (a double frame corner that looked like a single one would fail here).
TEST(WesternFont, EveryBaseGlyphMapsBackToItsCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t expected = (code == 0 || code == 0xFF) ? U' ' : kCodePage850Glyphs[code];
    EXPECT_EQ(GlyphCharacter(Glyph(kAdapterFont, code)), expected) << "code " << code;
  }
  for (int code : {0x00, 0x20, 0xFF}) EXPECT_EQ(InkedRows(Glyph(kAdapterFont, code)).size(), 0u) << code;
}

TEST(WesternFont, ViewerGlyphsShowTheWindowsLetters) {
  const struct {
    uint8_t code;
    char32_t shown;
  } cases[] = {
      {0xE9, U'é'}, {0x82, U'é'}, {0xC9, U'É'}, {0xBB, U'»'}, {0xAB, U'«'}, {0x9C, U'œ'},
      {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0xBA, U'║'}, {0x41, U'A'},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphCharacter(Glyph(ViewerFont, c.code)), c.shown) << int(c.code);
  const uint8_t unknown[16] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
                               0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};  // a left half block
  EXPECT_EQ(GlyphCharacter(unknown), U'\0');
}

TEST(WesternFont, LoadUserFontPresentsTheFontOnTheMachine) {
  HeadlessRun run = RunOnMachine(MachineSettings(), [] { LoadUserFont(ViewerFont); });
  EXPECT_TRUE(run.final_screen.user_font);
  EXPECT_EQ(std::memcmp(run.final_screen.font, ViewerFont, 4096), 0);
}

}  // namespace
