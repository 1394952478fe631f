// The line editor driven by scripted keys on a fresh virtual PC: the field's cells, the text,
// the cursor while editing and after return, the cursor shape and the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "machine_run.h"
#include "program_text.h"
#include "screen/line_editor.h"
#include "screen/screen.h"
#include "screen_text.h"

namespace {

constexpr uint8_t kTextAttribute = 0x3F;
constexpr uint8_t kFillAttribute = 0x1E;
constexpr uint8_t kCallerAttribute = 0x4C;

// `count` letters A to Z, then A again.
std::string Letters(int count, char first = 'A') {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('A' + (first - 'A' + i) % 26);
  return s;
}

enum class Shape { kUnchanged, kBlock, kUnderline };

struct EditCase {
  const char* name;
  uint8_t column, row, max;  // the field start and length (0: 255)
  std::string initial;
  Script keys;               // the last key ends the edit
  int edit_column, edit_row; // the cursor before the last key
  Shape edit_shape;
  bool want_result;
  std::string want_text;     // code page 850 bytes
  std::string want_shown;    // the cells in the text attribute from the field start
  int end_column, end_row;
  Shape end_shape;
};

uint8_t ShapeStart(Shape shape, uint8_t unchanged) {
  return shape == Shape::kBlock ? 0 : shape == Shape::kUnderline ? 0x0E : unchanged;
}
uint8_t ShapeEnd(Shape shape, uint8_t unchanged) {
  return shape == Shape::kBlock ? 15 : shape == Shape::kUnderline ? 0x0F : unchanged;
}

// The field's cells in reading order: `shown` in the text attribute, then blanks in the fill
// attribute up to `width` cells. Empty when they match, else the first difference.
std::string FieldMismatch(const ScreenState& screen, int column, int row, int width, const std::string& shown) {
  for (int i = 0; i < width; ++i) {
    int cell = row * 80 + column + i;
    int c = cell % 80, r = cell / 80;
    bool in_text = i < static_cast<int>(shown.size());
    uint8_t want_char = in_text ? static_cast<uint8_t>(shown[i]) : ' ';
    uint8_t want_attribute = in_text ? kTextAttribute : kFillAttribute;
    if (CharAt(screen, c, r) != want_char || AttributeAt(screen, c, r) != want_attribute)
      return "field cell " + std::to_string(i) + " at (" + std::to_string(c) + ", " + std::to_string(r) + ")";
  }
  return "";
}

TEST(LineEditor, KeyScripts) {
  const std::string k80 = Letters(80);
  const std::string k100 = Letters(100);
  const Shape kU = Shape::kUnchanged, kB = Shape::kBlock, kN = Shape::kUnderline;
  const std::vector<EditCase> cases = {
      // name, field, initial, keys, cursor and shape while editing, result, text, shown, end
      {"empty text, Enter", 0, 1, 80, "", Script().Keys("Enter"), 0, 1, kU, true, "", "", 0, 2, kU},
      {"ten characters shown", 0, 1, 80, "ABCDEFGHIJ", Script().Keys("Enter"), 10, 1, kU, true,
       "ABCDEFGHIJ", "ABCDEFGHIJ", 0, 2, kU},
      {"90 characters cut to 80", 0, 1, 80, Letters(90), Script().Keys("Enter"), 0, 2, kU, true, k80, k80, 0, 2, kU},
      {"typing 80 fills the row", 0, 1, 80, "", Script().Text(k80).Keys("Enter"), 0, 2, kU, true, k80, k80, 0, 2, kU},
      {"the 81st is ignored (overwrite)", 0, 1, 80, "", Script().Text(k80 + "!").Keys("Enter"), 0, 2, kU, true,
       k80, k80, 0, 2, kU},
      {"the 81st is ignored (insert)", 0, 1, 80, "", Script().Keys("Insert").Text(k80 + "!").Keys("Enter"), 0, 2,
       kB, true, k80, k80, 0, 2, kN},
      {"Left from after a full row", 0, 1, 80, "", Script().Text(k80).Keys("Left", "Enter"), 79, 1, kU, true,
       k80, k80, 0, 2, kU},
      {"Left then Right", 0, 1, 80, "", Script().Text(k80).Keys("Left", "Right", "Enter"), 0, 2, kU, true,
       k80, k80, 0, 2, kU},
      {"Right stops after the last", 0, 1, 80, "abc", Script().Keys("Right", "Enter"), 3, 1, kU, true,
       "abc", "abc", 0, 2, kU},
      {"Left stops at the first", 0, 1, 80, "ab", Script().Keys("Left", "Left", "Left", "Enter"), 0, 1, kU, true,
       "ab", "ab", 0, 2, kU},
      {"Backspace at the end", 0, 1, 80, "abc", Script().Keys("Backspace", "Enter"), 2, 1, kU, true,
       "ab", "ab", 0, 2, kU},
      {"Backspace in the middle", 0, 1, 80, "abcd", Script().Keys("Left", "Left", "Backspace", "Enter"), 1, 1, kU,
       true, "acd", "acd", 0, 2, kU},
      {"Home then Backspace", 0, 1, 80, "abc", Script().Keys("Home", "Backspace", "Enter"), 0, 1, kU, true,
       "abc", "abc", 0, 2, kU},
      {"Home then Delete", 0, 1, 80, "abc", Script().Keys("Home", "Delete", "Enter"), 0, 1, kU, true,
       "bc", "bc", 0, 2, kU},
      {"Delete of the last", 0, 1, 80, "abc", Script().Keys("Left", "Delete", "Enter"), 2, 1, kU, true,
       "ab", "ab", 0, 2, kU},
      {"Delete after the last", 0, 1, 80, "abc", Script().Keys("Delete", "Enter"), 3, 1, kU, true,
       "abc", "abc", 0, 2, kU},
      {"overwrite at Home", 0, 1, 80, "abc", Script().Keys("Home").Text("x").Keys("Enter"), 1, 1, kU, true,
       "xbc", "xbc", 0, 2, kU},
      {"overwrite at Home, full text", 0, 1, 80, k80, Script().Keys("Home").Text("x").Keys("Enter"), 1, 1, kU,
       true, "x" + k80.substr(1), "x" + k80.substr(1), 0, 2, kU},
      {"insert at Home", 0, 1, 80, "abc", Script().Keys("Insert", "Home").Text("x").Keys("Enter"), 1, 1, kB, true,
       "xabc", "xabc", 0, 2, kN},
      {"insert in the middle", 0, 1, 80, "abcd", Script().Keys("Insert", "Left", "Left").Text("x").Keys("Enter"),
       3, 1, kB, true, "abxcd", "abxcd", 0, 2, kN},
      {"insert at Home, full text", 0, 1, 80, k80, Script().Keys("Insert", "Home").Text("x").Keys("Enter"), 0, 1,
       kB, true, k80, k80, 0, 2, kN},
      {"Escape after typing", 0, 1, 80, "", Script().Text("abc").Keys("Escape"), 3, 1, kU, false, "", "abc", 0, 2,
       kU},
      {"Escape in insert mode", 0, 1, 80, "ab", Script().Keys("Insert", "Escape"), 2, 1, kB, false, "", "ab", 0, 2,
       kN},
      {"Insert twice", 0, 1, 80, "", Script().Keys("Insert", "Insert", "Enter"), 0, 1, kN, true, "", "", 0, 2, kN},
      {"End after Home", 0, 1, 80, "abc", Script().Keys("Home", "End", "Enter"), 3, 1, kU, true, "abc", "abc", 0, 2,
       kU},
      {"ignored keys", 0, 1, 80, "abc", Script().Keys("Tab", "F1", "F10", "PageUp", "PageDown", "Enter"), 3, 1, kU,
       true, "abc", "abc", 0, 2, kU},
      {"Ctrl+A is a character", 0, 1, 80, "", Script().Keys("Ctrl+A", "Enter"), 1, 1, kU, true, "\x01", "\x01", 0,
       2, kU},
      {"an unlisted extended key is a character", 0, 1, 80, "", Script().Keys("Alt+X", "Enter"), 1, 1, kU, true,
       "\xAD", "\xAD", 0, 2, kU},
      {"max 0 takes 255", 0, 1, 0, "", Script().Text(Letters(256)).Keys("Enter"), 15, 4, kU, true, Letters(255),
       Letters(255), 0, 5, kU},
      {"max 0, Left from 256", 0, 1, 0, Letters(255), Script().Keys("Left").Text("!").Keys("Enter"), 15, 4, kU,
       true, Letters(254) + "!", Letters(254) + "!", 0, 5, kU},
      {"Up keeps the column", 0, 1, 0, k100, Script().Keys("Up", "Enter"), 20, 1, kU, true, k100, k100, 0, 5, kU},
      {"Up on the first row", 0, 1, 0, k100, Script().Keys("Home", "Up", "Enter"), 0, 1, kU, true, k100, k100, 0,
       5, kU},
      {"Down stops after the last", 0, 1, 0, k100, Script().Keys("Up", "Right", "Down", "Enter"), 20, 2, kU, true,
       k100, k100, 0, 5, kU},
      {"Down from Home", 0, 1, 0, k100, Script().Keys("Home", "Down", "Enter"), 0, 2, kU, true, k100, k100, 0, 5,
       kU},
      {"field of 20 at (10, 5)", 10, 5, 20, "", Script().Text("abc").Keys("Enter"), 13, 5, kU, true, "abc", "abc",
       0, 6, kU},
      {"field ending on the last cell", 60, 24, 20, Letters(20), Script().Keys("Enter"), 0, 25, kU, true,
       Letters(20), Letters(20), 0, 25, kU},
      {"Backspace from past the end", 60, 24, 20, Letters(20), Script().Keys("Backspace", "Enter"), 79, 24, kU,
       true, Letters(19), Letters(19), 0, 25, kU},
  };
  for (const EditCase& c : cases) {
    bool result = !c.want_result;
    std::string text;
    uint8_t attribute_after = 0, shape_start = 0, shape_end = 0;
    int saved_column = -1, saved_row = -1;
    HeadlessRun run = RunOnMachine(MachineSettings(), [&] {
      shape_start = CurrentMachine->crtc[0x0A];
      shape_end = CurrentMachine->crtc[0x0B];
      PlaceCursor(70, 20);
      SaveCursor();  // lost: the edit keeps the field's start there
      PlaceCursor(c.column, c.row);
      CurrentAttribute = kCallerAttribute;
      CountedString edited = TextOf(c.initial);
      result = EditLine(edited, c.max, kTextAttribute, kFillAttribute);
      attribute_after = CurrentAttribute;
      const uint8_t column = CursorColumn(), row = CursorRow();
      RestoreCursor();
      saved_column = CursorColumn();
      saved_row = CursorRow();
      PlaceCursor(column, row);
      text.assign(reinterpret_cast<const char*>(edited.text), edited.length);
    }, c.keys);

    ASSERT_FALSE(run.outcome.input_exhausted) << c.name;
    ASSERT_EQ(run.events_left, 0u) << c.name;
    ASSERT_FALSE(run.frames.empty()) << c.name;
    const ScreenState& editing = run.frames.back();
    const ScreenState& end = run.final_screen;
    EXPECT_EQ(CursorColumnOf(editing), c.edit_column) << c.name;
    EXPECT_EQ(CursorRowOf(editing), c.edit_row) << c.name;
    EXPECT_EQ(editing.cursor_start, ShapeStart(c.edit_shape, shape_start)) << c.name;
    EXPECT_EQ(editing.cursor_end, ShapeEnd(c.edit_shape, shape_end)) << c.name;

    EXPECT_EQ(result, c.want_result) << c.name;
    EXPECT_EQ(text, c.want_text) << c.name;
    const int width = c.max == 0 ? 255 : c.max;
    EXPECT_EQ(FieldMismatch(end, c.column, c.row, width, c.want_shown), "") << c.name << "\n" << ScreenDump(end);
    const int after_field = c.row * 80 + c.column + width;
    if (after_field < kScreenCells) {
      EXPECT_EQ(AttributeAt(end, after_field % 80, after_field / 80), 0x07) << c.name << ": past the field";
    }
    EXPECT_EQ(CursorColumnOf(end), c.end_column) << c.name;
    EXPECT_EQ(CursorRowOf(end), c.end_row) << c.name;
    EXPECT_EQ(end.cursor_start, ShapeStart(c.end_shape, shape_start)) << c.name;
    EXPECT_EQ(end.cursor_end, ShapeEnd(c.end_shape, shape_end)) << c.name;
    EXPECT_EQ(attribute_after, kCallerAttribute) << c.name;
    EXPECT_EQ(saved_column, c.column) << c.name << ": the saved cursor is the field's start";
    EXPECT_EQ(saved_row, c.row) << c.name << ": the saved cursor is the field's start";
  }
}

}  // namespace
