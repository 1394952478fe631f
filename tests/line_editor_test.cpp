// The line editor driven by scripted keys on a fresh virtual PC: the field's cells, the text,
// the cursor while editing and after return, the cursor shape and the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

struct Field {
  uint8_t column, row, max;  // the field's start and length (0: 255)
};
struct Place {
  int column, row;
};

// A case states what differs from a field of 80 at (0, 1) with no text, edited without a change
// of cursor shape and left with Enter, the cursor at (0, 2) after it.
struct EditCase {
  const char* name;
  Field field = {0, 1, 80};
  std::string initial;
  Script keys;                  // the last key ends the edit
  Place editing;                // the cursor before the last key
  Shape editing_shape = Shape::kUnchanged;
  bool result = true;
  std::string text;             // the text given back, code page 850 bytes
  std::optional<std::string> shown;  // the cells in the text attribute from the field start,
                                     // when they are not `text`
  Place end = {0, 2};
  Shape end_shape = Shape::kUnchanged;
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
  const Shape kB = Shape::kBlock, kN = Shape::kUnderline;
  const std::vector<EditCase> cases = {
      {.name = "empty text, Enter", .keys = Script().Keys("Enter"), .editing = {0, 1}, .text = ""},
      {.name = "ten characters shown", .initial = "ABCDEFGHIJ", .keys = Script().Keys("Enter"),
       .editing = {10, 1}, .text = "ABCDEFGHIJ"},
      {.name = "90 characters cut to 80", .initial = Letters(90), .keys = Script().Keys("Enter"),
       .editing = {0, 2}, .text = k80},
      {.name = "typing 80 fills the row", .keys = Script().Text(k80).Keys("Enter"), .editing = {0, 2},
       .text = k80},
      {.name = "the 81st is ignored (overwrite)", .keys = Script().Text(k80 + "!").Keys("Enter"),
       .editing = {0, 2}, .text = k80},
      {.name = "the 81st is ignored (insert)", .keys = Script().Keys("Insert").Text(k80 + "!").Keys("Enter"),
       .editing = {0, 2}, .editing_shape = kB, .text = k80, .end_shape = kN},
      {.name = "Left from after a full row", .keys = Script().Text(k80).Keys("Left", "Enter"),
       .editing = {79, 1}, .text = k80},
      {.name = "Left then Right", .keys = Script().Text(k80).Keys("Left", "Right", "Enter"), .editing = {0, 2},
       .text = k80},
      {.name = "Right stops after the last", .initial = "abc", .keys = Script().Keys("Right", "Enter"),
       .editing = {3, 1}, .text = "abc"},
      {.name = "Left stops at the first", .initial = "ab",
       .keys = Script().Keys("Left", "Left", "Left", "Enter"), .editing = {0, 1}, .text = "ab"},
      {.name = "Backspace at the end", .initial = "abc", .keys = Script().Keys("Backspace", "Enter"),
       .editing = {2, 1}, .text = "ab"},
      {.name = "Backspace in the middle", .initial = "abcd",
       .keys = Script().Keys("Left", "Left", "Backspace", "Enter"), .editing = {1, 1}, .text = "acd"},
      {.name = "Home then Backspace", .initial = "abc", .keys = Script().Keys("Home", "Backspace", "Enter"),
       .editing = {0, 1}, .text = "abc"},
      {.name = "Home then Delete", .initial = "abc", .keys = Script().Keys("Home", "Delete", "Enter"),
       .editing = {0, 1}, .text = "bc"},
      {.name = "Delete of the last", .initial = "abc", .keys = Script().Keys("Left", "Delete", "Enter"),
       .editing = {2, 1}, .text = "ab"},
      {.name = "Delete after the last", .initial = "abc", .keys = Script().Keys("Delete", "Enter"),
       .editing = {3, 1}, .text = "abc"},
      {.name = "overwrite at Home", .initial = "abc", .keys = Script().Keys("Home").Text("x").Keys("Enter"),
       .editing = {1, 1}, .text = "xbc"},
      {.name = "overwrite at Home, full text", .initial = k80,
       .keys = Script().Keys("Home").Text("x").Keys("Enter"), .editing = {1, 1}, .text = "x" + k80.substr(1)},
      {.name = "insert at Home", .initial = "abc",
       .keys = Script().Keys("Insert", "Home").Text("x").Keys("Enter"), .editing = {1, 1}, .editing_shape = kB,
       .text = "xabc", .end_shape = kN},
      {.name = "insert in the middle", .initial = "abcd",
       .keys = Script().Keys("Insert", "Left", "Left").Text("x").Keys("Enter"), .editing = {3, 1},
       .editing_shape = kB, .text = "abxcd", .end_shape = kN},
      {.name = "insert at Home, full text", .initial = k80,
       .keys = Script().Keys("Insert", "Home").Text("x").Keys("Enter"), .editing = {0, 1}, .editing_shape = kB,
       .text = k80, .end_shape = kN},
      {.name = "Escape after typing", .keys = Script().Text("abc").Keys("Escape"), .editing = {3, 1},
       .result = false, .text = "", .shown = "abc"},
      {.name = "Escape in insert mode", .initial = "ab", .keys = Script().Keys("Insert", "Escape"),
       .editing = {2, 1}, .editing_shape = kB, .result = false, .text = "", .shown = "ab", .end_shape = kN},
      {.name = "Insert twice", .keys = Script().Keys("Insert", "Insert", "Enter"), .editing = {0, 1},
       .editing_shape = kN, .text = "", .end_shape = kN},
      {.name = "End after Home", .initial = "abc", .keys = Script().Keys("Home", "End", "Enter"),
       .editing = {3, 1}, .text = "abc"},
      {.name = "ignored keys", .initial = "abc",
       .keys = Script().Keys("Tab", "F1", "F10", "PageUp", "PageDown", "Enter"), .editing = {3, 1},
       .text = "abc"},
      {.name = "Ctrl+A is a character", .keys = Script().Keys("Ctrl+A", "Enter"), .editing = {1, 1},
       .text = "\x01"},
      {.name = "an unlisted extended key is a character", .keys = Script().Keys("Alt+X", "Enter"),
       .editing = {1, 1}, .text = "\xAD"},
      {.name = "max 0 takes 255", .field = {0, 1, 0}, .keys = Script().Text(Letters(256)).Keys("Enter"),
       .editing = {15, 4}, .text = Letters(255), .end = {0, 5}},
      {.name = "max 0, Left from 256", .field = {0, 1, 0}, .initial = Letters(255),
       .keys = Script().Keys("Left").Text("!").Keys("Enter"), .editing = {15, 4}, .text = Letters(254) + "!",
       .end = {0, 5}},
      {.name = "Up keeps the column", .field = {0, 1, 0}, .initial = k100, .keys = Script().Keys("Up", "Enter"),
       .editing = {20, 1}, .text = k100, .end = {0, 5}},
      {.name = "Up on the first row", .field = {0, 1, 0}, .initial = k100,
       .keys = Script().Keys("Home", "Up", "Enter"), .editing = {0, 1}, .text = k100, .end = {0, 5}},
      {.name = "Down stops after the last", .field = {0, 1, 0}, .initial = k100,
       .keys = Script().Keys("Up", "Right", "Down", "Enter"), .editing = {20, 2}, .text = k100, .end = {0, 5}},
      {.name = "Down from Home", .field = {0, 1, 0}, .initial = k100,
       .keys = Script().Keys("Home", "Down", "Enter"), .editing = {0, 2}, .text = k100, .end = {0, 5}},
      {.name = "field of 20 at (10, 5)", .field = {10, 5, 20}, .keys = Script().Text("abc").Keys("Enter"),
       .editing = {13, 5}, .text = "abc", .end = {0, 6}},
      {.name = "field ending on the last cell", .field = {60, 24, 20}, .initial = Letters(20),
       .keys = Script().Keys("Enter"), .editing = {0, 25}, .text = Letters(20), .end = {0, 25}},
      {.name = "Backspace from past the end", .field = {60, 24, 20}, .initial = Letters(20),
       .keys = Script().Keys("Backspace", "Enter"), .editing = {79, 24}, .text = Letters(19), .end = {0, 25}},
  };
  for (const EditCase& c : cases) {
    bool result = !c.result;
    std::string text;
    uint8_t attribute_after = 0, shape_start = 0, shape_end = 0;
    int saved_column = -1, saved_row = -1;
    HeadlessRun run = RunOnMachine(MachineSettings(), [&] {
      shape_start = CurrentMachine->crtc[0x0A];
      shape_end = CurrentMachine->crtc[0x0B];
      PlaceCursor(70, 20);
      SaveCursor();  // lost: the edit keeps the field's start there
      PlaceCursor(c.field.column, c.field.row);
      CurrentAttribute = kCallerAttribute;
      CountedString edited = TextOf(c.initial);
      result = EditLine(edited, c.field.max, kTextAttribute, kFillAttribute);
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
    EXPECT_EQ(CursorColumnOf(editing), c.editing.column) << c.name;
    EXPECT_EQ(CursorRowOf(editing), c.editing.row) << c.name;
    EXPECT_EQ(editing.cursor_start, ShapeStart(c.editing_shape, shape_start)) << c.name;
    EXPECT_EQ(editing.cursor_end, ShapeEnd(c.editing_shape, shape_end)) << c.name;

    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    const int width = c.field.max == 0 ? 255 : c.field.max;
    EXPECT_EQ(FieldMismatch(end, c.field.column, c.field.row, width, c.shown.value_or(c.text)), "") << c.name << "\n" << ScreenDump(end);
    const int after_field = c.field.row * 80 + c.field.column + width;
    if (after_field < kScreenCells) {
      EXPECT_EQ(AttributeAt(end, after_field % 80, after_field / 80), 0x07) << c.name << ": past the field";
    }
    EXPECT_EQ(CursorColumnOf(end), c.end.column) << c.name;
    EXPECT_EQ(CursorRowOf(end), c.end.row) << c.name;
    EXPECT_EQ(end.cursor_start, ShapeStart(c.end_shape, shape_start)) << c.name;
    EXPECT_EQ(end.cursor_end, ShapeEnd(c.end_shape, shape_end)) << c.name;
    EXPECT_EQ(attribute_after, kCallerAttribute) << c.name;
    EXPECT_EQ(saved_column, c.field.column) << c.name << ": the saved cursor is the field's start";
    EXPECT_EQ(saved_row, c.field.row) << c.name << ": the saved cursor is the field's start";
  }
}

}  // namespace
