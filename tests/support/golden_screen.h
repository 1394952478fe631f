// Golden screens: a whole expected screen written as a person reads it, rows of glyphs beside a
// map of attribute keys with its legend, and the cursor.
//
//   EXPECT_TRUE(ScreenMatches(screen, {
//       .text = {"Feuilloir v" FEUILLOIR_VERSION,
//                "Créateur: Les auteurs de Feuilloir"},
//       .attributes = {"bbbbbbbbbwwyyy.",
//                      "..........gggggggggggggggggggggggg."},
//       .legend = {{'.', 0x07}, {'b', 0x1F}, {'w', 0x17}, {'y', 0x1E}, {'g', 0x0A}},
//       .cursor = CursorAt(0, 5)}));
//
// - text: one string per row from row 0, one character per cell, the character the glyph
//   depicts (as RowText gives it). Cells left out at the end of a row, and rows left out at the
//   end, are blanks; a blank is 00h or 20h, whose glyphs are alike.
// - attributes: one key of the legend per cell, in the same rows. Every cell left out (at the
//   end of a row, or whole rows at the end) takes the key of the cell before it. Without a map
//   the attributes are not checked.
// - cursor: CursorAt(column, row) where the cursor shows, CursorHidden(), or unchecked when
//   left out.
//
// A mismatch names the first cell that differs, shows each differing row expected against
// actual with the differing columns marked, and gives the actual screen in this same form. To
// write a new expectation, check against an empty one, ScreenMatches(screen, {}), run the test
// once, and paste and review the screen its failure prints (GoldenSource gives the same text).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

struct GoldenKey {
  char key;
  uint8_t attribute;
};

struct GoldenCursor {
  enum Kind { kUnchecked, kShown, kHidden } kind = kUnchecked;
  int column = 0;
  int row = 0;
};
GoldenCursor CursorAt(int column, int row);
GoldenCursor CursorHidden();

struct GoldenScreen {
  std::vector<std::string> text;
  std::vector<std::string> attributes;
  std::vector<GoldenKey> legend;
  GoldenCursor cursor;
};

// A row of the attribute map for a row of text: `key` under each glyph of `text` (UTF-8), then
// `rest` for the rest of the row when the text leaves any.
std::string KeysUnder(const std::string& text, char key, char rest = '.');

// Success when the screen is the expected one; else what differs, and the screen as an
// expectation.
::testing::AssertionResult ScreenMatches(const ScreenState& screen, const GoldenScreen& expected);

// The screen as a GoldenScreen initializer, ready to paste into a test. Attributes keep their
// keys from `legend`; the others take '.' (the most frequent) or letters in order of appearance.
std::string GoldenSource(const ScreenState& screen, const std::vector<GoldenKey>& legend = {});
