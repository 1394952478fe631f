// The first pass and the two views, through whole runs of the program: the choice of view, the
// size of the extended-memory block, the screen image, scrolling and the status line, and the
// framed window.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "headless_host.h"
#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

struct ViewRun {
  HeadlessRun run;
  // The screen at each wait for input (the scroll view's frames after each change).
  const ScreenState& Wait(size_t k) const { return run.frames.at(k); }
  const ScreenState& LastWait() const { return run.frames.back(); }
};

ViewRun ShowText(const std::string& bytes, const Script& script, MachineSettings settings = MachineSettings()) {
  TempDir dir;
  dir.Write("TEXTE.TXT", bytes);
  MachineSettings s = settings;
  s.drives = {{'C', dir.path().string()}};
  s.current_directory = dir.path().string();
  s.arguments = {"TEXTE.TXT"};
  ViewRun view{RunHeadless(s, script)};
  EXPECT_TRUE(view.run.outcome.internal_error.empty()) << view.run.outcome.internal_error;
  return view;
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "ligne " + std::to_string(i) + "\r\n";
  return text;
}

bool IsWindowView(const ScreenState& s) {
  // The window's top border row holds the frame's blue, the scroll view never does.
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      if (AttributeAt(s, column, row) == 0x1F) return true;
  return false;
}

std::string StatusText(const ScreenState& s) { return RowTrimmed(s, 24); }

int BarCells(const ScreenState& s) {
  int cells = 0;
  while (cells < 80 && AttributeAt(s, cells, 24) == 0x7F) ++cells;
  return cells;
}

}  // namespace

TEST(FirstPass, ChoosesTheWindowViewOnlyForAtMost23LinesOfAtMost70Columns) {
  struct Case {
    const char* what;
    std::string text;
    bool window;
  } cases[] = {
      {"23 lines of 70 columns", Lines(23, std::string(70, 'a')), true},
      {"a 24th line", Lines(24, "a"), false},
      {"a line of 71 columns", Lines(1, std::string(71, 'a')), false},
      {"a wrapped line of 75 columns", std::string(100, 'a'), false},
      {"ending CR LF adds no line", Lines(23), true},
      {"ending CR LF CR LF adds an empty line", Lines(22) + "\r\n", true},
      {"24 with a final empty line", Lines(23) + "\r\n", false},
  };
  for (const Case& c : cases) {
    ViewRun view = ShowText(c.text, Script().Keys("Escape"));
    ASSERT_FALSE(view.run.frames.empty()) << c.what;
    EXPECT_EQ(IsWindowView(view.LastWait()), c.window) << c.what << "\n" << ScreenDump(view.LastWait());
    EXPECT_EQ(view.run.outcome.exit_code, 0) << c.what;
  }
}

TEST(FirstPass, ReservesRowsTimes160BytesInKbPlusOneForAtLeast25Rows) {
  // The block's size shows in the refusal when the driver has 1 KB free.
  struct Case {
    int lines;
    int kb;
  } cases[] = {{1, 4}, {25, 4}, {26, 5}, {32, 6}, {100, 16}, {6400, 1001}};
  for (const Case& c : cases) {
    MachineSettings settings;
    settings.xms_total_kb = 1;
    // One line is wider than the window allows, so that even short texts take the scroll view.
    ViewRun view = ShowText(std::string(75, 'x') + "\r\n" + Lines(c.lines - 1), Script(), settings);
    EXPECT_EQ(view.run.outcome.exit_code, 1) << c.lines;
    EXPECT_EQ(RowTrimmed(view.run.final_screen, 2), "(" + std::to_string(c.kb) + " Ko recquis contre 1 Ko disponnibles)")
        << c.lines << "\n" << ScreenDump(view.run.final_screen);
  }
}

TEST(FirstPass, RefusesATextLargerThanTheFreeExtendedMemoryWithTheTrueFigures) {
  MachineSettings settings;
  settings.xms_total_kb = 10;
  ViewRun view = ShowText(Lines(100), Script(), settings);
  const ScreenState& s = view.run.final_screen;
  EXPECT_EQ(view.run.outcome.exit_code, 1);
  EXPECT_EQ(RowTrimmed(s, 0), "Erreur lors de allocation du tampon mémoire :");
  EXPECT_EQ(RowTrimmed(s, 1), "└> Fichier texte trop important.");
  EXPECT_EQ(RowTrimmed(s, 2), "(16 Ko recquis contre 10 Ko disponnibles)");
}

TEST(FirstPass, LoadsTheViewerFontForAWindowsLetterAnywhereInTheText) {
  std::string plain = Lines(30, "caf\x82");  // é in code page 850 loads nothing
  ViewRun without = ShowText(plain, Script().Keys("Escape"));
  EXPECT_FALSE(without.LastWait().user_font);
  ViewRun with = ShowText(plain + "fin \xE9t\xE9", Script().Keys("Escape"));
  const ScreenState& s = with.LastWait();
  ASSERT_TRUE(s.user_font);
  EXPECT_EQ(std::memcmp(&s.font[0xE9 * 16], &s.font[0x82 * 16], 16), 0);  // E9h shows é
  EXPECT_FALSE(with.run.final_screen.user_font);  // the credits are in the adapter's font
}

TEST(ScreenImage, ShortTextsFillTheScreenWithFillerRowsAndNoStatusLine) {
  ViewRun view = ShowText(std::string(75, 'x'), Script().Keys("a"));
  EXPECT_TRUE(ScreenMatches(view.LastWait(), {
      .text = {std::string(75, 'x')},
      .attributes = {std::string(75, 'o') + "b", "."},
      .legend = {{'.', 0x00}, {'o', 0x2E}, {'b', 0x1B}},
      .cursor = CursorHidden(),
  }));
  // 1 row and 24 filler rows moved into the block, one page moved to the screen; any key ends.
  EXPECT_EQ(view.run.xms_calls[0x0B], 26u);
  EXPECT_EQ(view.run.outcome.exit_code, 0);
  EXPECT_EQ(view.run.events_left, 0u);
}

TEST(ScreenImage, ColoursParagraphOpeningsContinuationsAndFormFeeds) {
  std::string text = "  Premier paragraphe\r\n"     // row 0: opening after the start
                     "suite\r\n"                    // row 1: body
                     "\r\n"                         // row 2: empty
                     "\t\tDeux mots\r\n"            // row 3: opening after tabs
                     "\r\n"                         // row 4: empty
                     + std::string(85, 'b') + "\r\n"  // rows 5, 6: opening, then continuation
                     "\f\r\n"                       // row 7: a form feed counts as empty
                     "Apres\r\n"                    // row 8: opening
                     "\r\n"                         // row 9
                     "    \r\n"                     // row 10: blanks only: no highlight
                     "pas ouvert\r\n"               // row 11: the line before is not empty
                     + Lines(20);
  ViewRun view = ShowText(text, Script().Keys("Escape"));
  // Openings in yellow on green ('o'), the rest in light cyan on blue ('.'), the continuation
  // mark in white on green ('m'); twelve more rows of the text, then the status line.
  std::vector<std::string> rows = {"  Premier paragraphe", "suite", "", "                Deux mots", "",
                                   std::string(80, 'b'), "►bbbbb", "", "Apres", "", "", "pas ouvert"};
  rows.insert(rows.end(), 12, "ligne");
  rows.push_back("Ligne : 1/32 (0%)");
  std::vector<std::string> attributes = {"..oooooooooooooooooo.", ".", ".", "................ooooooooo.", ".",
                                         "o", "m.", ".", "ooooo."};
  attributes.resize(24, ".");
  attributes.push_back("s");
  EXPECT_TRUE(ScreenMatches(view.LastWait(), {
      .text = rows,
      .attributes = attributes,
      .legend = {{'.', 0x1B}, {'o', 0x2E}, {'m', 0x2F}, {'s', 0x80}},
      .cursor = CursorHidden(),
  }));
}

TEST(ScrollView, StatusLineBarAndPercentFollowTheKeys) {
  // 30 rows: the last page starts at row 7 (offset 960).
  ViewRun view = ShowText(NumberedLines(30),
                          Script().Keys("Down", "End", "PageDown", "Up", "Home", "PageUp", "PageDown", "Escape"));
  ASSERT_EQ(view.run.frames.size(), 6u) << "a key that cannot move the view draws nothing";
  struct Expect {
    std::string status;
    int bar;
    std::string first_row;
  } expected[] = {
      {"Ligne : 1/30 (0%)", 0, "ligne 1"},    {"Ligne : 2/30 (16%)", 13, "ligne 2"},
      {"Ligne : 7/30 (100%)", 80, "ligne 7"}, {"Ligne : 6/30 (83%)", 66, "ligne 6"},
      {"Ligne : 1/30 (0%)", 0, "ligne 1"},    {"Ligne : 7/30 (100%)", 80, "ligne 7"},
  };
  // Frames: start, Down, End, (PageDown: none), Up, Home, (PageUp: none), PageDown.
  for (size_t k = 0; k < 6; ++k) {
    const ScreenState& s = view.Wait(k);
    EXPECT_EQ(StatusText(s), expected[k].status) << k;
    EXPECT_EQ(BarCells(s), expected[k].bar) << k;
    EXPECT_TRUE(SpanHasAttribute(s, expected[k].bar, 24, 80 - expected[k].bar, 0x80)) << k;
    EXPECT_EQ(RowTrimmed(s, 0), expected[k].first_row) << k;
    EXPECT_FALSE(s.blink_enabled);
    EXPECT_FALSE(s.CursorVisible());
  }
  EXPECT_EQ(RowTrimmed(view.Wait(2), 23), "ligne 30");
}

TEST(ScrollView, PageDownAndPageUpMoveExactly24Rows) {
  ViewRun view = ShowText(NumberedLines(100), Script().Keys("PageDown", "PageDown", "PageUp", "Escape"));
  ASSERT_EQ(view.run.frames.size(), 4u);
  const struct {
    const char* first_row;
    const char* last_row;
    const char* status;
  } expected[] = {
      {"ligne 1", "ligne 24", "Ligne : 1/100 (0%)"},
      {"ligne 25", "ligne 48", "Ligne : 25/100 (31%)"},
      {"ligne 49", "ligne 72", "Ligne : 49/100 (63%)"},
      {"ligne 25", "ligne 48", "Ligne : 25/100 (31%)"},
  };
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(RowTrimmed(view.Wait(k), 0), expected[k].first_row) << k;
    EXPECT_EQ(RowTrimmed(view.Wait(k), 23), expected[k].last_row) << k;
    EXPECT_EQ(StatusText(view.Wait(k)), expected[k].status) << k;
  }
}

TEST(ScrollView, A25RowTextScrollsOneRowAndAKeyThatCannotMoveRedrawsNothing) {
  ViewRun view = ShowText(NumberedLines(25), Script().Keys("Down", "Down", "Escape"));
  ASSERT_EQ(view.run.frames.size(), 2u);
  EXPECT_EQ(StatusText(view.Wait(0)), "Ligne : 1/25 (0%)");
  EXPECT_EQ(BarCells(view.Wait(0)), 0);
  EXPECT_EQ(StatusText(view.Wait(1)), "Ligne : 2/25 (100%)");
  EXPECT_EQ(BarCells(view.Wait(1)), 80);
  // 25 rows into the block, then two pages: the second Down moved nothing.
  EXPECT_EQ(view.run.xms_calls[0x0B], 27u);
}

TEST(ScrollView, AKeyThatCannotMoveTheViewDrawsNothing) {
  // 30 rows go into the block one move each, then each page drawn is one more move (function
  // 0Bh) and, with standard output redirected, one more status text: the key that cannot move
  // must add neither to what the keys before it drew.
  MachineSettings redirected;
  redirected.stdout_redirected = true;
  const std::string top = "Ligne : 1/30 (0%)";
  const std::string end = top + "Ligne : 7/30 (100%)";
  struct Case {
    const char* what;
    Script script;
    uint32_t pages;
    std::string status;
  } cases[] = {
      {"Up at the top", Script().Keys("Up", "Escape"), 1, top},
      {"Page Up at the top", Script().Keys("PageUp", "Escape"), 1, top},
      {"Home at the top", Script().Keys("Home", "Escape"), 1, top},
      {"End at the end", Script().Keys("End", "End", "Escape"), 2, end},
      {"Down at the end", Script().Keys("End", "Down", "Escape"), 2, end},
      {"Page Down at the end", Script().Keys("End", "PageDown", "Escape"), 2, end},
  };
  for (const Case& c : cases) {
    ViewRun view = ShowText(NumberedLines(30), c.script, redirected);
    EXPECT_EQ(view.run.events_left, 0u) << c.what;
    EXPECT_EQ(view.run.xms_calls[0x0B], 30u + c.pages) << c.what;
    EXPECT_EQ(view.run.standard_output, c.status) << c.what;
  }
}

TEST(ScrollView, EscapeSpaceAndTheLeftOrRightButtonEndTheViewOtherInputDoesNot) {
  MachineSettings with_mouse;
  with_mouse.mouse_driver_installed = true;
  struct Case {
    const char* what;
    Script script;
    size_t left;
  } cases[] = {
      {"Escape", Script().Keys("Escape", "x"), 1},
      {"Space", Script().Keys("Space", "x"), 1},
      {"left button", Script().Press(0).Release(0).Keys("x"), 2},
      {"right button", Script().Press(1).Release(1).Keys("x"), 2},
      {"middle button, other keys, then Escape", Script().Click(2).Keys("a", "Enter", "F1", "Escape"), 0},
  };
  for (const Case& c : cases) {
    ViewRun view = ShowText(NumberedLines(40), c.script, with_mouse);
    EXPECT_EQ(view.run.outcome.exit_code, 0) << c.what;
    EXPECT_FALSE(view.run.outcome.input_exhausted) << c.what;
    EXPECT_EQ(view.run.events_left, c.left) << c.what;
    EXPECT_EQ(RowTrimmed(view.run.final_screen, 0), "Feuilloir v" FEUILLOIR_VERSION) << c.what;
  }
}

TEST(ScrollView, WithoutAMouseDriverTheMouseIsNeverCalled) {
  ViewRun view = ShowText(NumberedLines(40), Script().Keys("Down", "PageDown", "Escape"));
  EXPECT_EQ(view.run.mouse_driver_calls, 0u);
  EXPECT_EQ(view.run.outcome.exit_code, 0);
}

TEST(ScrollView, RedirectedStandardOutputTakesTheStatusText) {
  MachineSettings redirected;
  redirected.stdout_redirected = true;
  ViewRun view = ShowText(NumberedLines(30), Script().Keys("Down", "Escape"), redirected);
  EXPECT_EQ(view.run.standard_output, "Ligne : 1/30 (0%)Ligne : 2/30 (16%)");
  EXPECT_EQ(StatusText(view.Wait(1)), "");
  EXPECT_EQ(BarCells(view.Wait(1)), 13);
}

TEST(ScrollView, LongTextsKeepExactCountsPast65535Lines) {
  ViewRun view = ShowText(Lines(70000, "x"), Script().Keys("End", "Escape"));
  ASSERT_EQ(view.run.frames.size(), 2u) << ScreenDump(view.run.final_screen);
  EXPECT_EQ(StatusText(view.Wait(1)), "Ligne : 69977/70000 (100%)");
}

// The window of a text of three lines, the widest of 20 columns: the frame from (29, 10) to
// (50, 14) in white on blue, its corners replaced by crossings with arms that fade into dots;
// inside, the `drawn` lines (20 columns each) in yellow on green, black below them.
GoldenScreen ThreeLineWindow(const std::vector<std::string>& drawn) {
  GoldenScreen window = {
      .text = {
          "", "", "", "", "", "", "",
          "                             ·                    ·",
          "                             :                    :",
          "                             │                    │",
          "                        · ··─╬════════════════════╬─·· ·",
      },
      .attributes = {
          ".", ".", ".", ".", ".", ".", ".",
          ".............................f....................f.",
          ".............................f....................f.",
          ".............................f....................f.",
          "........................ffffffffffffffffffffffffffffffff.",
      },
      .legend = {{'.', 0x00}, {'f', 0x1F}, {'t', 0x2E}},
      .cursor = CursorHidden(),
  };
  for (size_t k = 0; k < 3; ++k) {
    const bool shown = k < drawn.size();
    window.text.push_back("                             ║" + (shown ? drawn[k] : std::string(20, ' ')) + "║");
    window.attributes.push_back(std::string(29, '.') + "f" + std::string(20, shown ? 't' : '.') + "f.");
  }
  window.text.insert(window.text.end(), {
      "                        · ··─╬════════════════════╬─·· ·",
      "                             │                    │",
      "                             :                    :",
      "                             ·                    ·",
  });
  window.attributes.insert(window.attributes.end(), {
      "........................ffffffffffffffffffffffffffffffff.",
      ".............................f....................f.",
      ".............................f....................f.",
      ".............................f....................f.",
  });
  return window;
}

const std::string kThreeLines = std::string(20, 'a') + "\r\nb\r\nc";

TEST(WindowView, ThreeLinesOf20ColumnsWithEveryDecorationInPlace) {
  ViewRun view = ShowText(kThreeLines, Script().Keys("Escape"));
  // Shorter lines are padded to the widest.
  EXPECT_TRUE(ScreenMatches(view.LastWait(), ThreeLineWindow({std::string(20, 'a'), "b" + std::string(19, ' '),
                                                              "c" + std::string(19, ' ')})));
}

TEST(WindowView, AFileReplacedBeforeItsLinesAreDrawnStaysInsideTheFrame) {
  // Another file takes the text's name during the first pass (after the third open of the
  // run), and the view's pass reopens it by that name and reads as many bytes as the first
  // file had (26). The window keeps the first pass's size, three lines of 20 columns.
  const struct {
    const char* what;
    std::string replacement;
    std::vector<std::string> drawn;
  } cases[] = {
      {"a wider line", Lines(30, std::string(79, 'x')), {std::string(20, 'x')}},
      {"more lines", Lines(30, "x"), {"x" + std::string(19, ' '), "x" + std::string(19, ' '), "x" + std::string(19, ' ')}},
  };
  for (const auto& c : cases) {
    MachineSettings settings;
    settings.on_file_open = [&c](int count, const std::string& host_path) {
      if (count != 3) return;
      std::ofstream(host_path + ".new", std::ios::binary) << c.replacement;
      std::filesystem::rename(host_path + ".new", host_path);
    };
    ViewRun view = ShowText(kThreeLines, Script().Keys("Escape"), settings);
    EXPECT_TRUE(ScreenMatches(view.LastWait(), ThreeLineWindow(c.drawn))) << c.what;
    EXPECT_EQ(view.run.outcome.exit_code, 0) << c.what;
  }
}

TEST(WindowView, WideOrLongWindowsHaveThePlainFrame) {
  struct Case {
    std::string text;
    int left, top, right, bottom;
  } cases[] = {
      {Lines(1, std::string(69, 'a')), 4, 11, 74, 13},
      {Lines(1, std::string(70, 'a')), 4, 11, 75, 13},
      {Lines(15, "a"), 38, 4, 40, 20},
  };
  for (const Case& c : cases) {
    ViewRun view = ShowText(c.text, Script().Keys("Escape"));
    const ScreenState& s = view.LastWait();
    EXPECT_EQ(CharAt(s, c.left, c.top), 0xC9) << ScreenDump(s);
    EXPECT_EQ(CharAt(s, c.right, c.top), 0xBB);
    EXPECT_EQ(CharAt(s, c.left, c.bottom), 0xC8);
    EXPECT_EQ(CharAt(s, c.right, c.bottom), 0xBC);
    EXPECT_EQ(CharAt(s, c.left, c.top - 1), 0x20);
  }
}

TEST(WindowView, CornerDecorationsAppearUpTo68ColumnsAnd14Lines) {
  // The frame's top-left corner (left, top) is a crossing with a dot three rows above it when
  // the decorations are drawn, the plain corner below a blank when they are not.
  struct Case {
    const char* what;
    std::string text;
    int left, top;
    bool decorated;
  } cases[] = {
      {"68 columns", Lines(1, std::string(68, 'a')), 5, 11, true},
      {"69 columns", Lines(1, std::string(69, 'a')), 4, 11, false},
      {"14 lines", Lines(14, "a"), 38, 4, true},
      {"15 lines", Lines(15, "a"), 38, 4, false},
      {"68 columns of 14 lines", Lines(14, std::string(68, 'a')), 5, 4, true},
      {"69 columns of 14 lines", Lines(14, std::string(69, 'a')), 4, 4, false},
      {"68 columns of 15 lines", Lines(15, std::string(68, 'a')), 5, 4, false},
  };
  for (const Case& c : cases) {
    ViewRun view = ShowText(c.text, Script().Keys("Escape"));
    const ScreenState& s = view.LastWait();
    EXPECT_EQ(TextAt(s, c.left, c.top, 1), c.decorated ? "╬" : "╔") << c.what << "\n" << ScreenDump(s);
    EXPECT_EQ(TextAt(s, c.left, c.top - 3, 1), c.decorated ? "·" : " ") << c.what;
  }
}

TEST(WindowView, EmptyLinesGiveAFrameTwoColumnsWide) {
  ViewRun view = ShowText("\r\n\r\n", Script().Keys("Escape"));
  // Two empty lines: the frame spans columns 39 to 40 and rows 10 to 13, with its decorations.
  EXPECT_TRUE(ScreenMatches(view.LastWait(), {
      .text = {
          "", "", "", "", "", "", "",
          "                                       ··",
          "                                       ::",
          "                                       ││",
          "                                  · ··─╬╬─·· ·",
          "                                       ║║",
          "                                       ║║",
          "                                  · ··─╬╬─·· ·",
          "                                       ││",
          "                                       ::",
          "                                       ··",
      },
      .attributes = {
          ".", ".", ".", ".", ".", ".", ".",
          ".......................................ff.",
          ".......................................ff.",
          ".......................................ff.",
          "..................................ffffffffffff.",
          ".......................................ff.",
          ".......................................ff.",
          "..................................ffffffffffff.",
          ".......................................ff.",
          ".......................................ff.",
          ".......................................ff.",
      },
      .legend = {{'.', 0x00}, {'f', 0x1F}},
      .cursor = CursorHidden(),
  }));
}

TEST(WindowView, WithTheViewerFontTheCornersOfAPlainFrameShowItsLetters) {
  ViewRun view = ShowText(Lines(15, "d\xE9j\xE0"), Script().Keys("Escape"));
  const ScreenState& s = view.LastWait();
  ASSERT_TRUE(s.user_font);
  EXPECT_EQ(CharAt(s, 37, 4), 0xC9);
  EXPECT_EQ(std::memcmp(&s.font[0xC9 * 16], &s.font[0x90 * 16], 16), 0);  // É
  EXPECT_EQ(std::memcmp(&s.font[0xBB * 16], &s.font[0xAF * 16], 16), 0);  // »
}

TEST(WindowView, NoExtendedMemoryBlockIsAllocatedOrFreed) {
  ViewRun view = ShowText(Lines(3), Script().Keys("Escape"));
  EXPECT_EQ(view.run.outcome.exit_code, 0);
  EXPECT_EQ(RowTrimmed(view.run.final_screen, 0), "Feuilloir v" FEUILLOIR_VERSION) << "the shutdown ran";
  EXPECT_EQ(view.run.xms_calls[0x09], 0u) << "a block allocated";
  EXPECT_EQ(view.run.xms_calls[0x0A], 0u) << "a block freed";
  EXPECT_EQ(view.run.xms_blocks_at_end, 0u);
}

TEST(WindowView, TheLeftOrRightButtonEndsTheViewTheMiddleOneDoesNot) {
  MachineSettings with_mouse;
  with_mouse.mouse_driver_installed = true;
  ViewRun left = ShowText("court", Script().Click(0).Keys("x"), with_mouse);
  EXPECT_EQ(left.run.events_left, 1u);
  ViewRun middle = ShowText("court", Script().Click(2).Keys("x"), with_mouse);
  EXPECT_EQ(middle.run.events_left, 0u);
  EXPECT_EQ(RowTrimmed(middle.run.final_screen, 0), "Feuilloir v" FEUILLOIR_VERSION);
}
