// The text writers and repeat operations, run on a fresh virtual PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine_run.h"
#include "program_text.h"
#include "screen/screen.h"
#include "screen/text_output.h"
#include "screen_text.h"

namespace {

// A text of `length` letters A, B, C ... Z, A ...
CountedString Letters(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('A' + i % 26);
  return TextOf(s);
}
std::string LettersFrom(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// Row markers: 'a' + r in column 40 of row r; the marker left on row 0 counts the scrolls.
void MarkRows() {
  for (uint8_t row = 0; row < 25; ++row) RepeatCharAt(40, row, 1, static_cast<uint8_t>('a' + row), 7);
}
int ScrollsSeen(const ScreenState& screen) { return CharAt(screen, 40, 0) - 'a'; }

struct Glyphs {
  int column, row;
  std::string text;  // UTF-8 of the glyphs expected there
};

struct WriteCase {
  const char* name;
  uint8_t column, row;  // cursor before the write
  std::function<void()> write;
  int want_column, want_row;
  int want_scrolls;
  std::vector<Glyphs> want;
};

TEST(TextWriters, PlaceTextScrollAndLeaveTheCursor) {
  const std::vector<WriteCase> cases = {
      {"fits on the row", 10, 3, [] { WriteText(Letters(5)); }, 15, 3, 0, {{10, 3, "ABCDE"}}},
      {"10 at (75, 24) scrolls once", 75, 24, [] { WriteText(Letters(10)); }, 5, 24, 1,
       {{75, 23, "ABCDE"}, {0, 24, "FGHIJ"}, {5, 24, " "}}},
      {"5 at (75, 24) ends past the end", 75, 24, [] { WriteText(Letters(5)); }, 0, 25, 0,
       {{75, 24, "ABCDE"}}},
      {"a write from past the end scrolls first", 75, 24,
       [] { WriteText(Letters(5)); WriteText(TextOf("z")); }, 1, 24, 1,
       {{75, 23, "ABCDE"}, {0, 24, "z "}}},
      {"85 at (75, 24) scrolls twice", 75, 24, [] { WriteText(Letters(85)); }, 0, 24, 2,
       {{75, 22, "ABCDE"}, {0, 23, LettersFrom(5, 80)}, {0, 24, std::string(80, ' ')}}},
      {"255 from (0, 1) runs on to row 4", 0, 1, [] { WriteText(Letters(255)); }, 15, 4, 0,
       {{0, 1, LettersFrom(0, 80)}, {0, 4, LettersFrom(240, 15)}}},
      {"empty text stays", 7, 7, [] { WriteText(TextOf("")); }, 7, 7, 0, {}},
      {"empty line from row 3", 7, 3, [] { WriteTextLine(TextOf("")); }, 0, 4, 0, {}},
      {"empty attributed line from row 3", 7, 3, [] { WriteTextLineAttr(TextOf(""), 0x0A); }, 0, 4, 0, {}},
      {"empty line at column 0 still adds a row", 0, 3, [] { WriteTextLineAttr(TextOf(""), 0x0A); }, 0, 4, 0, {}},
      {"line ending on the row end", 78, 5, [] { WriteTextLine(Letters(2)); }, 0, 6, 0, {{78, 5, "AB"}}},
      {"line ending mid-row", 10, 5, [] { WriteTextLine(Letters(2)); }, 0, 6, 0, {{10, 5, "AB"}}},
      {"line on row 24 scrolls", 10, 24, [] { WriteTextLine(Letters(2)); }, 0, 24, 1, {{10, 23, "AB"}}},
      {"full last row ends past the end", 0, 24, [] { WriteTextLineAttr(Letters(80), 7); }, 0, 25, 0,
       {{0, 24, LettersFrom(0, 80)}}},
      {"line after scrolling, 80 left", 75, 24, [] { WriteTextLine(Letters(85)); }, 0, 24, 2,
       {{0, 23, LettersFrom(5, 80)}}},
      {"centred 20 on row 12", 0, 0, [] { WriteTextAt(0xFF, 0xFF, Letters(20)); }, 50, 12, 0,
       {{29, 12, " " + LettersFrom(0, 20) + " "}}},
      {"centred 21 starts at 29", 0, 0, [] { WriteTextAt(0xFF, 0xFF, Letters(21)); }, 50, 12, 0,
       {{28, 12, " " + LettersFrom(0, 21) + " "}}},
      {"centred 80 fills the row", 0, 0, [] { WriteTextAt(0xFF, 3, Letters(80)); }, 0, 4, 0,
       {{0, 3, LettersFrom(0, 80)}}},
      {"positioned ignores the cursor", 50, 20, [] { WriteTextAtAttr(3, 4, Letters(3), 0x1E); }, 6, 4, 0,
       {{3, 4, "ABC"}}},
      {"centred column on a given row", 0, 0, [] { WriteTextAt(0x80, 2, Letters(10)); }, 45, 2, 0,
       {{35, 2, LettersFrom(0, 10)}}},
      {"numbers", 0, 0, [] { WriteNumber(-1234, 7); WriteNumber(0, 7); WriteNumber(2147483647, 7); }, 16, 0, 0,
       {{0, 0, "-123402147483647"}}},
      {"most negative number", 0, 0, [] { WriteNumberLine(INT32_MIN, 7); }, 0, 1, 0, {{0, 0, "-2147483648"}}},
      {"line ends as glyphs", 4, 4, [] { WriteText(TextOf("a\r\nb\t\x01")); }, 10, 4, 0,
       {{4, 4, "a♪◙b○☺"}}},
  };
  for (const WriteCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
      InitTextScreen();
      MarkRows();
      PlaceCursor(c.column, c.row);
      c.write();
    });
    SCOPED_TRACE(c.name);
    const ScreenState& s = run.final_screen;
    EXPECT_EQ(s.cursor_location, 80 * c.want_row + c.want_column)
        << "cursor at (" << CursorColumnOf(s) << ", " << CursorRowOf(s) << ")";
    EXPECT_EQ(ScrollsSeen(s), c.want_scrolls);
    for (const Glyphs& g : c.want)
      EXPECT_EQ(TextAt(s, g.column, g.row, static_cast<int>(Cp850(g.text).size())), g.text) << ScreenDump(s);
  }
}

TEST(TextWriters, AttributeComesFromTheArgumentOrCurrentAttribute) {
  HeadlessRun run = RunOnMachine(MachineSettings{}, [] {
    InitTextScreen();
    WriteText(TextOf("ab"));
    CurrentAttribute = 0x1F;
    WriteTextLine(TextOf("cd"));
    WriteTextAttr(TextOf("ef"), 0x4E);
    WriteTextLineAttr(TextOf("gh"), 0x2F);
    WriteTextAt(0, 2, TextOf("ij"));
    WriteTextAtAttr(5, 2, TextOf("kl"), 0x30);
    PlaceCursor(0, 3);
    WriteNumberLine(-5, 0x0A);
    WriteNumber(77, 0x0C);
  });
  struct Span {
    int column, row, length;
    uint8_t attribute;
  };
  const Span spans[] = {{0, 0, 2, 0x07}, {2, 0, 2, 0x1F}, {0, 1, 2, 0x4E}, {2, 1, 2, 0x2F},
                        {0, 2, 2, 0x1F}, {5, 2, 2, 0x30}, {0, 3, 2, 0x0A}, {0, 4, 2, 0x0C},
                        {4, 0, 76, 0x07}};
  for (const Span& span : spans)
    EXPECT_TRUE(SpanHasAttribute(run.final_screen, span.column, span.row, span.length, span.attribute))
        << "at (" << span.column << ", " << span.row << ")";
  EXPECT_EQ(RowTrimmed(run.final_screen, 2), "ij   kl");
  EXPECT_EQ(RowTrimmed(run.final_screen, 3), "-5");
  EXPECT_EQ(RowTrimmed(run.final_screen, 4), "77");
}

TEST(TextWriters, RepeatsAlongAndDown) {
  struct RepeatCase {
    const char* name;
    std::function<void()> repeat;
    std::vector<std::pair<int, int>> cells;  // the cells written, in order
    int want_column, want_row;
  };
  const std::vector<RepeatCase> cases = {
      {"down 3 from (10, 5)", [] { RepeatCharDown(10, 5, 3, '#', 0x1E); }, {{10, 5}, {10, 6}, {10, 7}}, 10, 8},
      {"along across the row end", [] { RepeatCharAt(78, 5, 3, '#', 0x1E); }, {{78, 5}, {79, 5}, {0, 6}}, 1, 6},
      {"at the cursor", [] { PlaceCursor(5, 9); RepeatChar(2, '#', 0x1E); }, {{5, 9}, {6, 9}}, 7, 9},
      {"to the last cell", [] { PlaceCursor(78, 24); RepeatChar(2, '#', 0x1E); }, {{78, 24}, {79, 24}}, 0, 25},
      {"down onto the last row", [] { RepeatCharDown(10, 23, 2, '#', 0x1E); }, {{10, 23}, {10, 24}}, 10, 25},
      {"count 0 only places", [] { PlaceCursor(1, 1); RepeatCharAt(20, 4, 0, '#', 0x1E); }, {}, 20, 4},
  };
  for (const RepeatCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] { c.repeat(); });
    SCOPED_TRACE(c.name);
    int written = 0;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column)
        if (CharAt(run.final_screen, column, row) == '#') ++written;
    EXPECT_EQ(written, static_cast<int>(c.cells.size()));
    for (auto [column, row] : c.cells) {
      EXPECT_EQ(CharAt(run.final_screen, column, row), '#');
      EXPECT_EQ(AttributeAt(run.final_screen, column, row), 0x1E);
    }
    EXPECT_EQ(run.final_screen.cursor_location, 80 * c.want_row + c.want_column);
  }
}

}  // namespace
