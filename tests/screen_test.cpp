// Screen cells and cursor, run on a fresh virtual PC and read back from the screen it shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_run.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/text_output.h"
#include "screen_text.h"

namespace {

// Marks every row r with the letter 'a' + r in column 40, so that the letter found on row 0
// afterwards tells how often the screen scrolled.
void MarkRows() {
  for (uint8_t row = 0; row < 25; ++row) RepeatCharAt(40, row, 1, static_cast<uint8_t>('a' + row), 7);
}
int ScrollsSeen(const ScreenState& screen) { return CharAt(screen, 40, 0) - 'a'; }

struct CursorCase {
  const char* name;
  uint8_t column, row;           // where the cursor stands first
  std::function<void()> action;
  int want_column, want_row;
  int want_scrolls;
};

TEST(ScreenCursor, PlacementsMovesAndLineEnds) {
  const std::vector<CursorCase> cases = {
      {"move +1 crosses the row end", 79, 1, [] { MoveCursor(1); }, 0, 2, 0},
      {"move -1 crosses back", 0, 2, [] { MoveCursor(-1); }, 79, 1, 0},
      {"move +80 keeps the column", 0, 1, [] { MoveCursor(80); }, 0, 2, 0},
      {"move -80 keeps the column", 0, 2, [] { MoveCursor(-80); }, 0, 1, 0},
      {"move to the past-the-end position", 79, 24, [] { MoveCursor(1); }, 0, 25, 0},
      {"move before the first cell stops there", 3, 0, [] { MoveCursor(-10); }, 0, 0, 0},
      {"offset 4000 is past the end", 5, 5, [] { PlaceCursorAtOffset(4000); }, 0, 25, 0},
      {"offset 162 is (1, 1)", 5, 5, [] { PlaceCursorAtOffset(162); }, 1, 1, 0},
      {"rows -1 from past the end", 0, 25, [] { MoveCursorRows(-1); }, 0, 24, 0},
      {"rows -5 from row 3 stops at 0", 7, 3, [] { MoveCursorRows(-5); }, 7, 0, 0},
      {"rows +30 stops at 24", 7, 3, [] { MoveCursorRows(30); }, 7, 24, 0},
      {"column 200 becomes 79", 7, 3, [] { PlaceCursorColumn(200); }, 79, 3, 0},
      {"row 30 becomes 24", 7, 3, [] { PlaceCursorRow(30); }, 7, 24, 0},
      {"restore after save", 12, 7, [] { SaveCursor(); PlaceCursor(1, 1); RestoreCursor(); }, 12, 7, 0},
      {"a second save wins", 12, 7, [] { SaveCursor(); PlaceCursor(3, 4); SaveCursor(); PlaceCursor(0, 0); RestoreCursor(); }, 3, 4, 0},
      {"new line on row 23", 30, 23, [] { NewLine(); }, 0, 24, 0},
      {"new line on row 24 scrolls", 30, 24, [] { NewLine(); }, 0, 24, 1},
      {"new line past the end leaves an empty row", 0, 25, [] { NewLine(); }, 0, 24, 2},
      {"scroll leaves the cursor", 30, 10, [] { ScrollUp(); }, 30, 10, 1},
      {"advance from mid-row", 30, 10, [] { AdvanceToNextRow(320 + 2); }, 0, 3, 0},
      {"advance from a row start stays", 30, 10, [] { AdvanceToNextRow(320); }, 0, 2, 0},
      {"advance from row 24 scrolls", 30, 10, [] { AdvanceToNextRow(3842); }, 0, 24, 1},
      {"advance from 4000 does not scroll", 30, 10, [] { AdvanceToNextRow(4000); }, 0, 25, 0},
  };
  for (const CursorCase& c : cases) {
    int column = -1, row = -1;
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
      InitTextScreen();
      MarkRows();
      PlaceCursor(c.column, c.row);
      c.action();
      column = CursorColumn();
      row = CursorRow();
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(column, c.want_column);
    EXPECT_EQ(row, c.want_row);
    EXPECT_EQ(run.final_screen.cursor_location, 80 * c.want_row + c.want_column);
    EXPECT_EQ(ScrollsSeen(run.final_screen), c.want_scrolls);
    if (c.want_scrolls > 0) {
      EXPECT_EQ(RowTrimmed(run.final_screen, 24), "");
      EXPECT_TRUE(SpanHasAttribute(run.final_screen, 0, 24, 80, 0x07));
    }
  }
}

TEST(ScreenCursor, FollowsConsoleOutputThroughTheBiosBytes) {
  int column = -1, row = -1;
  HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
    InitTextScreen();
    PlaceCursor(5, 3);
    WriteStandardOutput(MakeText("DOS"));
    column = CursorColumn();
    row = CursorRow();
    WriteText(MakeText("!"));
  });
  EXPECT_EQ(TextAt(run.final_screen, 5, 3, 4), "DOS!");
  EXPECT_EQ(column, 8);
  EXPECT_EQ(row, 3);
}

TEST(ScreenCells, ClearAndFillCoverEveryCellAndHomeTheCursor) {
  HeadlessRun cleared = RunOnMachine(MachineSettings{}, [] {
    InitTextScreen();
    FillScreen('x', 0x4E);
    PlaceCursor(9, 9);
    CurrentAttribute = 0x1F;
    ClearScreen();
  });
  HeadlessRun filled = RunOnMachine(MachineSettings{}, [] {
    PlaceCursor(9, 9);
    FillScreen(0xDB, 0x1E);
  });
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(RowTrimmed(cleared.final_screen, row), "");
    EXPECT_TRUE(SpanHasAttribute(cleared.final_screen, 0, row, 80, 0x07));
    EXPECT_TRUE(SpanHasAttribute(filled.final_screen, 0, row, 80, 0x1E));
    for (int column = 0; column < 80; ++column) EXPECT_EQ(CharAt(filled.final_screen, column, row), 0xDB);
  }
  EXPECT_EQ(cleared.final_screen.cursor_location, 0);
  EXPECT_EQ(filled.final_screen.cursor_location, 0);
}

TEST(ScreenCells, ScrollMovesEveryRowUpAndBlanksTheLast) {
  HeadlessRun run = RunOnMachine(MachineSettings{}, [] {
    for (uint8_t row = 0; row < 25; ++row) RepeatCharAt(0, row, 80, static_cast<uint8_t>('A' + row), static_cast<uint8_t>(row + 1));
    CurrentAttribute = 0x1F;
    ScrollUp();
  });
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(RowText(run.final_screen, row), std::string(80, static_cast<char>('B' + row)));
    EXPECT_TRUE(SpanHasAttribute(run.final_screen, 0, row, 80, static_cast<uint8_t>(row + 2)));
  }
  EXPECT_EQ(RowTrimmed(run.final_screen, 24), "");
  EXPECT_TRUE(SpanHasAttribute(run.final_screen, 0, 24, 80, 0x07));
}

TEST(ScreenCursor, ShapeHideAndShow) {
  struct ShapeCase {
    const char* name;
    std::function<void()> action;
    uint8_t want_start, want_end;
    bool want_visible;
  };
  const std::vector<ShapeCase> cases = {
      {"hidden", [] { HideCursor(); }, 0x32, 0x0E, false},
      {"hidden then normal", [] { HideCursor(); ShowNormalCursor(); }, 0x0E, 0x0F, true},
      {"block", [] { SetCursorShape(0, 15); }, 0x00, 0x0F, true},
  };
  for (const ShapeCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] { PlaceCursor(3, 3); c.action(); });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run.final_screen.cursor_start, c.want_start);
    EXPECT_EQ(run.final_screen.cursor_end, c.want_end);
    EXPECT_EQ(run.final_screen.CursorVisible(), c.want_visible);
  }
}

// The mode set leaves the attribute controller's flip-flop in the data state; the switch must
// still reach the mode control register and show the display again.
TEST(ScreenBlink, SwitchesAfterAModeSetAndKeepsTheDisplayOn) {
  struct BlinkCase {
    const char* name;
    std::function<void()> action;
    bool want_blink;
  };
  const std::vector<BlinkCase> cases = {
      {"off after the mode set", [] { EnterTextMode(); SetBlinking(false); }, false},
      {"off twice", [] { SetBlinking(false); SetBlinking(false); }, false},
      {"on again", [] { SetBlinking(false); SetBlinking(true); }, true},
      {"a mode set turns it back on", [] { SetBlinking(false); EnterTextMode(); }, true},
  };
  for (const BlinkCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
      c.action();
      RepeatCharAt(0, 0, 1, 'x', 0x80);
      uint16_t key;
      BiosKeyAvailable(key);  // an input wait: the host records a frame
    });
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().blink_enabled, c.want_blink);
    EXPECT_TRUE(run.frames.back().display_enabled);
    EXPECT_EQ(run.final_screen.blink_enabled, c.want_blink);
  }
}

TEST(ScreenModule, ModeSetSetsTheAttributeAndHomesTheCursor) {
  int attribute = -1;
  HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
    InitTextScreen();
    FillScreen('x', 0x1F);
    PlaceCursor(10, 10);
    CurrentAttribute = 0x1F;
    EnterTextMode();
    attribute = CurrentAttribute;
  });
  EXPECT_EQ(attribute, 7);
  EXPECT_EQ(run.final_screen.cursor_location, 0);
  EXPECT_EQ(RowTrimmed(run.final_screen, 10), "");
}

}  // namespace
