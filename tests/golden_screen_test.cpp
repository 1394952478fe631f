// The golden screens of the test support: what an expectation may leave out, what a mismatch
// reports, and the printed form of a screen, which must read back as the same expectation.
#include <gtest/gtest.h>

#include <string>

#include "golden_screen.h"

namespace {

// Blanks in 07h with "Titre" in 1Fh on row 0, a backslash and a quote on row 1, a box-drawing
// glyph on row 2 and the cursor shown at (3, 4).
ScreenState SmallScreen() {
  ScreenState screen{};
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    screen.cells[i] = 0x20;
    screen.cells[i + 1] = 0x07;
  }
  const std::string title = "Titre";
  for (size_t k = 0; k < title.size(); ++k) {
    screen.Cell(static_cast<int>(k), 0)[0] = static_cast<uint8_t>(title[k]);
    screen.Cell(static_cast<int>(k), 0)[1] = 0x1F;
  }
  screen.Cell(0, 1)[0] = '\\';
  screen.Cell(1, 1)[0] = '"';
  screen.Cell(10, 2)[0] = 0xBA;  // ║
  screen.Cell(10, 2)[1] = 0x4E;
  screen.Cell(79, 24)[0] = 0x00;  // a blank of 00h in the last cell
  screen.cursor_location = 80 * 4 + 3;
  screen.cursor_start = 0x0D;
  return screen;
}

const GoldenScreen kSmall = {
    .text = {"Titre", "\\\"", "          ║"},
    .attributes = {"bbbbb.", ".", "..........r."},
    .legend = {{'.', 0x07}, {'b', 0x1F}, {'r', 0x4E}},
    .cursor = CursorAt(3, 4),
};

TEST(GoldenScreen, RowsAndCellsLeftOutAreBlanksAndTheKeyBefore) {
  EXPECT_TRUE(ScreenMatches(SmallScreen(), kSmall));
  GoldenScreen text_only = kSmall;
  text_only.attributes.clear();
  text_only.cursor = GoldenCursor{};
  ScreenState recoloured = SmallScreen();
  recoloured.Cell(0, 0)[1] = 0x70;
  recoloured.cursor_start = 0x20;
  EXPECT_TRUE(ScreenMatches(recoloured, text_only)) << "no map and no cursor: neither is checked";
}

TEST(GoldenScreen, KeysUnderATextCountItsGlyphsAndLeaveTheRestOfTheRow) {
  EXPECT_EQ(KeysUnder("└> é", 'w'), "wwww.");
  EXPECT_EQ(KeysUnder("", 'w', 'r'), "r");
  EXPECT_EQ(KeysUnder(std::string(80, 'x'), 'w'), std::string(80, 'w'));
}

TEST(GoldenScreen, AMismatchNamesTheFirstDifferingCellAndShowsTheScreenAsAnExpectation) {
  struct Case {
    const char* what;
    void (*change)(ScreenState&);
    std::string report;  // a line the report must hold
  } cases[] = {
      {"a glyph", [](ScreenState& s) { s.Cell(3, 0)[0] = 'T'; },
       "first difference at column 3, row 0: expected \"r\" in 1Fh, found \"T\" in 1Fh"},
      {"an attribute", [](ScreenState& s) { s.Cell(10, 2)[1] = 0x4F; },
       "first difference at column 10, row 2: expected \"║\" in 4Eh, found \"║\" in 4Fh"},
      {"a glyph far out in a row left out", [](ScreenState& s) { s.Cell(70, 20)[0] = 'x'; },
       "first difference at column 70, row 20: expected \" \" in 07h, found \"x\" in 07h"},
      {"the cursor's place", [](ScreenState& s) { s.cursor_location = 80 * 4 + 4; },
       "cursor: expected shown at (3, 4), found shown at (4, 4)"},
      {"the cursor hidden", [](ScreenState& s) { s.cursor_start = 0x2D; },
       "cursor: expected shown at (3, 4), found hidden"},
  };
  for (const Case& c : cases) {
    ScreenState screen = SmallScreen();
    c.change(screen);
    const ::testing::AssertionResult result = ScreenMatches(screen, kSmall);
    ASSERT_FALSE(result) << c.what;
    const std::string report = result.message();
    EXPECT_NE(report.find(c.report + "\n"), std::string::npos) << c.what << ":\n" << report;
    EXPECT_NE(report.find(GoldenSource(screen, kSmall.legend)), std::string::npos) << c.what << ":\n" << report;
  }
  ScreenState screen = SmallScreen();
  screen.Cell(3, 0)[0] = 'T';
  EXPECT_NE(std::string(ScreenMatches(screen, kSmall).message())
                .find("row 0 text\n"
                      "  expected |Titre" + std::string(75, ' ') + "|\n"
                      "  actual   |TitTe" + std::string(75, ' ') + "|\n"
                      "               ^\n"),
            std::string::npos);
}

TEST(GoldenScreen, AMalformedExpectationIsReportedAsSuch) {
  struct Case {
    const char* what;
    GoldenScreen golden;
    std::string report;
  } cases[] = {
      {"a row too long", {.text = {std::string(81, 'x')}}, "text row 0 has more than 80 glyphs"},
      {"a key without legend", {.text = {}, .attributes = {"a"}, .legend = {{'b', 0x07}}},
       "key 'a' of attribute row 0 is not in the legend"},
      {"a map starting with nothing", {.text = {}, .attributes = {""}, .legend = {{'b', 0x07}}},
       "the attribute map starts with a cell left out"},
      {"a key twice", {.text = {}, .attributes = {"a"}, .legend = {{'a', 0x07}, {'a', 0x1F}}},
       "the legend has key 'a' twice"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(ScreenMatches(SmallScreen(), c.golden).message()),
              "the expected screen is malformed: " + c.report)
        << c.what;
}

TEST(GoldenScreen, ThePrintedFormIsTheShortestExpectationOfTheScreen) {
  EXPECT_EQ(GoldenSource(SmallScreen()),
            "{\n"
            "    .text = {\n"
            "        \"Titre\",\n"
            "        \"\\\\\\\"\",\n"
            "        \"          ║\",\n"
            "    },\n"
            "    .attributes = {\n"
            "        \"aaaaa.\",\n"
            "        \".\",\n"
            "        \"..........b.\",\n"
            "    },\n"
            "    .legend = {{'a', 0x1F}, {'.', 0x07}, {'b', 0x4E}},\n"
            "    .cursor = CursorAt(3, 4),\n"
            "}\n");
  // The keys of a given legend are kept.
  EXPECT_NE(GoldenSource(SmallScreen(), kSmall.legend).find("{'b', 0x1F}, {'.', 0x07}, {'r', 0x4E}"),
            std::string::npos);
}

}  // namespace
