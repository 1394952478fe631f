// Frames drawn on a screen of dots, compared cell by cell with a picture of the area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_run.h"
#include "program_text.h"
#include "screen/frames.h"
#include "screen/screen.h"
#include "screen_text.h"

namespace {

constexpr uint8_t kBackground = 0x07;
constexpr uint8_t kFrame = 0x1F;

struct FrameCase {
  const char* name;
  uint8_t column, row, width, height, style;
  int left, top;                     // where the picture starts on the screen
  std::vector<std::string> picture;  // UTF-8 glyphs; '.' is the untouched background
  int want_column, want_row;
};

// Every cell of the picture holds its glyph, in the frame's attribute unless it is a dot, and
// every cell outside it is still a dot.
void ExpectPicture(const ScreenState& s, const FrameCase& c) {
  std::vector<std::u32string> rows;
  for (const std::string& line : c.picture) {
    std::u32string glyphs;
    for (char ch : Cp850(line)) glyphs += static_cast<char32_t>(static_cast<uint8_t>(ch));
    rows.push_back(glyphs);
  }
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      int pr = row - c.top, pc = column - c.left;
      bool inside = pr >= 0 && pr < static_cast<int>(rows.size()) && pc >= 0 &&
                    pc < static_cast<int>(rows[pr].size());
      uint8_t want = inside ? static_cast<uint8_t>(rows[pr][pc]) : '.';
      ASSERT_EQ(CharAt(s, column, row), want) << "at (" << column << ", " << row << ")\n" << ScreenDump(s);
      ASSERT_EQ(AttributeAt(s, column, row), want == '.' ? kBackground : kFrame)
          << "at (" << column << ", " << row << ")";
    }
  }
}

TEST(Frames, DrawBordersFillsAndCentring) {
  const std::vector<FrameCase> cases = {
      {"centred double 22x7", 0xFF, 0xFF, 22, 7, FrameDouble, 29, 9,
       {"╔════════════════════╗",
        "║....................║",
        "║....................║",
        "║....................║",
        "║....................║",
        "║....................║",
        "╚════════════════════╝"},
       30, 10},
      {"centred height 1 becomes 2 on rows 12-13", 0xFF, 0xFF, 4, 1, FrameDouble, 38, 12,
       {"╔══╗", "╚══╝"}, 39, 13},
      {"centred height 0 likewise", 0xFF, 0xFF, 4, 0, FrameDouble, 38, 12, {"╔══╗", "╚══╝"}, 39, 13},
      {"centred height 2 on rows 11-12", 0xFF, 0xFF, 4, 2, FrameDouble, 38, 11, {"╔══╗", "╚══╝"}, 39, 12},
      {"width 2 has only corners", 5, 2, 2, 3, 0, 5, 2, {"┌┐", "││", "└┘"}, 6, 3},
      {"single leaves the inside", 1, 1, 5, 4, 0, 1, 1, {"┌───┐", "│...│", "│...│", "└───┘"}, 2, 2},
      {"single clearing the inside", 1, 1, 5, 4, FrameClearInside, 1, 1,
       {"┌───┐", "│   │", "│   │", "└───┘"}, 2, 2},
      {"filled has no border", 1, 1, 5, 3, FrameFilled, 1, 1, {"     ", "     ", "     "}, 2, 2},
      {"filled ignores clear-inside", 1, 1, 5, 3, FrameFilled | FrameClearInside, 1, 1,
       {"     ", "     ", "     "}, 2, 2},
      {"double then filled blanks it all", 1, 1, 5, 3, FrameDouble | FrameFilled, 1, 1,
       {"     ", "     ", "     "}, 2, 2},
      {"other style bits are ignored", 1, 1, 4, 3, 0xF8 | FrameDouble, 1, 1, {"╔══╗", "║..║", "╚══╝"}, 2, 2},
      {"centred column only", 0xFF, 3, 10, 2, FrameDouble, 35, 3, {"╔════════╗", "╚════════╝"}, 36, 4},
  };
  for (const FrameCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
      FillScreen('.', kBackground);
      DrawFrame(c.column, c.row, c.width, c.height, c.style, kFrame);
    });
    SCOPED_TRACE(c.name);
    ExpectPicture(run.final_screen, c);
    EXPECT_EQ(run.final_screen.cursor_location, 80 * c.want_row + c.want_column);
  }
}

TEST(Frames, FullScreenFrameDoesNotScroll) {
  HeadlessRun run = RunOnMachine(MachineSettings{}, [] {
    FillScreen('.', kBackground);
    DrawFrame(0, 0, 80, 25, FrameDouble | FrameClearInside, kFrame);
  });
  const ScreenState& s = run.final_screen;
  std::string top = "╔";
  for (int i = 0; i < 78; ++i) top += "═";
  EXPECT_EQ(RowText(s, 0), top + "╗");
  EXPECT_EQ(TextAt(s, 0, 24, 1), "╚");
  EXPECT_EQ(TextAt(s, 79, 24, 1), "╝");
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(TextAt(s, 0, row, 1), "║");
    EXPECT_EQ(TextAt(s, 79, row, 1), "║");
    EXPECT_EQ(TextAt(s, 1, row, 78), std::string(78, ' '));
  }
  EXPECT_TRUE(SpanHasAttribute(s, 0, 24, 80, kFrame));
  EXPECT_EQ(s.cursor_location, 80 * 1 + 1);
}

}  // namespace
