// Frames drawn on a screen of dots, compared with the whole screen they must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_850.h"
#include "golden_screen.h"
#include "machine_run.h"
#include "program_text.h"
#include "screen/frames.h"
#include "screen/screen.h"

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

// The screen a case leaves: its picture at (left, top) in the frame's attribute, dots in the
// background's everywhere else, the cursor where the case wants it.
GoldenScreen Expected(const FrameCase& c) {
  GoldenScreen golden{.legend = {{'.', kBackground}, {'f', kFrame}}, .cursor = CursorAt(c.want_column, c.want_row)};
  for (int row = 0; row < 25; ++row) {
    const int picture_row = row - c.top;
    const bool in_picture = picture_row >= 0 && picture_row < static_cast<int>(c.picture.size());
    const std::string codes = in_picture ? Cp850(c.picture[picture_row]) : "";
    std::string text, keys;
    for (int column = 0; column < 80; ++column) {
      const int picture_column = column - c.left;
      const bool inside = picture_column >= 0 && picture_column < static_cast<int>(codes.size());
      const uint8_t code = inside ? static_cast<uint8_t>(codes[picture_column]) : '.';
      text += GlyphToUtf8(code);
      keys += code == '.' ? '.' : 'f';
    }
    golden.text.push_back(text);
    golden.attributes.push_back(keys);
  }
  return golden;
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
    EXPECT_TRUE(ScreenMatches(run.final_screen, Expected(c))) << c.name;
  }
}

TEST(Frames, FullScreenFrameDoesNotScroll) {
  HeadlessRun run = RunOnMachine(MachineSettings{}, [] {
    FillScreen('.', kBackground);
    DrawFrame(0, 0, 80, 25, FrameDouble | FrameClearInside, kFrame);
  });
  // The border on the screen's edges and 23 rows of sides around the cleared inside.
  std::vector<std::string> text = {"╔══════════════════════════════════════════════════════════════════════════════╗"};
  text.insert(text.end(), 23, "║" + std::string(78, ' ') + "║");
  text.push_back("╚══════════════════════════════════════════════════════════════════════════════╝");
  EXPECT_TRUE(ScreenMatches(run.final_screen, {
      .text = text,
      .attributes = {"f"},
      .legend = {{'f', kFrame}},
      .cursor = CursorAt(1, 1),
  }));
}

}  // namespace
