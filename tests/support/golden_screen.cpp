#include "golden_screen.h"

#include <cstdio>
#include <map>

#include "code_page_850.h"

namespace {

constexpr int kColumns = kScreenColumns;
constexpr int kRows = kScreenRows;
constexpr char kKeyChoices[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

std::string Row(int row) { return "row " + std::to_string(row); }

// One screen cell by cell: the glyph of each cell as UTF-8, and a key per cell when the
// attributes count.
struct Cells {
  std::vector<std::vector<std::string>> glyphs;  // [row][column]
  std::vector<std::string> keys;                 // kRows rows of kColumns keys, or none
};

std::string GlyphOf(const ScreenState& screen, int column, int row) {
  return GlyphToUtf8(screen.Cell(column, row)[0]);
}
uint8_t AttributeOf(const ScreenState& screen, int column, int row) {
  return screen.Cell(column, row)[1];
}

// Every attribute of the screen with a key, in order of first appearance: the key `given`
// has for it, else '.' for the most frequent attribute and letters for the rest.
std::vector<GoldenKey> KeysOfScreen(const ScreenState& screen, const std::vector<GoldenKey>& given) {
  std::vector<uint8_t> order;
  std::map<uint8_t, int> count;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t attribute = AttributeOf(screen, column, row);
      if (count[attribute]++ == 0) order.push_back(attribute);
    }
  std::map<uint8_t, char> keys;
  std::string used;
  for (const GoldenKey& k : given) {
    if (keys.count(k.attribute) == 0) keys[k.attribute] = k.key;
    used += k.key;
  }
  uint8_t most = order.front();
  for (uint8_t attribute : order)
    if (count[attribute] > count[most]) most = attribute;
  if (keys.count(most) == 0 && used.find('.') == std::string::npos) {
    keys[most] = '.';
    used += '.';
  }
  std::vector<GoldenKey> legend;
  const char* next = kKeyChoices;
  for (uint8_t attribute : order) {
    if (keys.count(attribute) == 0) {
      while (*next != '\0' && used.find(*next) != std::string::npos) ++next;
      keys[attribute] = *next != '\0' ? *next : '?';
      used += keys[attribute];
    }
    legend.push_back({keys[attribute], attribute});
  }
  return legend;
}

Cells CellsOfScreen(const ScreenState& screen, const std::vector<GoldenKey>& legend) {
  std::map<uint8_t, char> key_of;
  for (const GoldenKey& k : legend) key_of.emplace(k.attribute, k.key);
  Cells cells;
  cells.glyphs.assign(kRows, std::vector<std::string>(kColumns));
  cells.keys.assign(kRows, std::string(kColumns, ' '));
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      cells.glyphs[row][column] = GlyphOf(screen, column, row);
      cells.keys[row][column] = key_of.at(AttributeOf(screen, column, row));
    }
  return cells;
}

// The expectation filled out to whole rows; an empty text when it is well formed, else what is
// wrong with it.
std::string ReadExpectation(const GoldenScreen& expected, Cells& cells) {
  if (expected.text.size() > kRows) return "the text has " + std::to_string(expected.text.size()) + " rows";
  cells.glyphs.assign(kRows, std::vector<std::string>(kColumns, " "));
  for (size_t row = 0; row < expected.text.size(); ++row) {
    const std::string& text = expected.text[row];
    size_t at = 0;
    for (int column = 0; at < text.size(); ++column) {
      const size_t from = at;
      char32_t character;
      if (!DecodeUtf8(text, at, character)) return "text " + Row(static_cast<int>(row)) + " is not UTF-8";
      if (column == kColumns) return "text " + Row(static_cast<int>(row)) + " has more than 80 glyphs";
      cells.glyphs[row][column] = text.substr(from, at - from);
    }
  }
  if (expected.attributes.empty()) return "";
  if (expected.attributes.size() > kRows)
    return "the attribute map has " + std::to_string(expected.attributes.size()) + " rows";
  std::string keys;
  for (const GoldenKey& k : expected.legend) {
    if (keys.find(k.key) != std::string::npos) return std::string("the legend has key '") + k.key + "' twice";
    keys += k.key;
  }
  cells.keys.assign(kRows, std::string(kColumns, ' '));
  char last = '\0';
  for (int row = 0; row < kRows; ++row) {
    const std::string* given = row < static_cast<int>(expected.attributes.size()) ? &expected.attributes[row] : nullptr;
    if (given != nullptr && given->size() > kColumns) return "attribute " + Row(row) + " has more than 80 keys";
    for (int column = 0; column < kColumns; ++column) {
      if (given != nullptr && column < static_cast<int>(given->size())) {
        last = (*given)[column];
        if (keys.find(last) == std::string::npos)
          return std::string("key '") + last + "' of attribute " + Row(row) + " is not in the legend";
      } else if (last == '\0') {
        return "the attribute map starts with a cell left out";
      }
      cells.keys[row][column] = last;
    }
  }
  return "";
}

uint8_t AttributeOfKey(const std::vector<GoldenKey>& legend, char key) {
  for (const GoldenKey& k : legend)
    if (k.key == key) return k.attribute;
  return 0;
}

std::string CursorText(const GoldenCursor& cursor) {
  if (cursor.kind == GoldenCursor::kHidden) return "hidden";
  return "shown at (" + std::to_string(cursor.column) + ", " + std::to_string(cursor.row) + ")";
}

GoldenCursor CursorOfScreen(const ScreenState& screen) {
  if (!screen.CursorVisible()) return CursorHidden();
  return CursorAt(screen.cursor_location % kColumns, screen.cursor_location / kColumns);
}

bool SameCursor(const GoldenCursor& a, const GoldenCursor& b) {
  return a.kind == b.kind && (a.kind != GoldenCursor::kShown || (a.column == b.column && a.row == b.row));
}

// One row expected against actual, each between bars, and a mark under every differing column.
void ShowRowPair(std::string& out, const std::string& what, const std::vector<std::string>& expected,
                 const std::vector<std::string>& actual) {
  std::string expected_text, actual_text, marks;
  for (int column = 0; column < kColumns; ++column) {
    expected_text += expected[column];
    actual_text += actual[column];
    marks += expected[column] == actual[column] ? ' ' : '^';
  }
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();
  out += what + "\n  expected |" + expected_text + "|\n  actual   |" + actual_text + "|\n            " + marks + "\n";
}

std::vector<std::string> KeysAsCells(const std::string& keys) {
  std::vector<std::string> cells;
  for (char key : keys) cells.push_back(std::string(1, key));
  return cells;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string KeysUnder(const std::string& text, char key, char rest) {
  size_t glyphs = 0;
  char32_t character;
  for (size_t at = 0; at < text.size() && DecodeUtf8(text, at, character);) ++glyphs;
  return std::string(glyphs, key) + (glyphs < kColumns ? std::string(1, rest) : std::string());
}

GoldenCursor CursorAt(int column, int row) { return {GoldenCursor::kShown, column, row}; }
GoldenCursor CursorHidden() { return {GoldenCursor::kHidden, 0, 0}; }

::testing::AssertionResult ScreenMatches(const ScreenState& screen, const GoldenScreen& expected) {
  Cells want;
  const std::string malformed = ReadExpectation(expected, want);
  if (!malformed.empty()) return ::testing::AssertionFailure() << "the expected screen is malformed: " << malformed;
  const bool check_attributes = !want.keys.empty();
  const std::vector<GoldenKey> legend = KeysOfScreen(screen, expected.legend);
  const Cells have = CellsOfScreen(screen, legend);

  std::string first, rows;
  for (int row = 0; row < kRows; ++row) {
    bool text_differs = false, attributes_differ = false;
    for (int column = 0; column < kColumns; ++column) {
      const bool glyph_differs = want.glyphs[row][column] != have.glyphs[row][column];
      const uint8_t attribute = AttributeOf(screen, column, row);
      const uint8_t wanted = check_attributes ? AttributeOfKey(expected.legend, want.keys[row][column]) : 0;
      const bool attribute_differs = check_attributes && wanted != attribute;
      text_differs = text_differs || glyph_differs;
      attributes_differ = attributes_differ || attribute_differs;
      if (first.empty() && (glyph_differs || attribute_differs)) {
        first = "first difference at column " + std::to_string(column) + ", " + Row(row) + ": expected \"" +
                want.glyphs[row][column] + "\"" + (check_attributes ? " in " + Hex(wanted) : std::string()) +
                ", found \"" + have.glyphs[row][column] + "\" in " + Hex(attribute) + "\n";
      }
    }
    if (text_differs) ShowRowPair(rows, Row(row) + " text", want.glyphs[row], have.glyphs[row]);
    if (attributes_differ)
      ShowRowPair(rows, Row(row) + " attributes", KeysAsCells(want.keys[row]), KeysAsCells(have.keys[row]));
  }
  const GoldenCursor cursor = CursorOfScreen(screen);
  const bool cursor_differs = expected.cursor.kind != GoldenCursor::kUnchecked && !SameCursor(expected.cursor, cursor);
  if (first.empty() && !cursor_differs) return ::testing::AssertionSuccess();

  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "the screen differs from the expectation\n" << first << rows;
  if (cursor_differs) failure << "cursor: expected " << CursorText(expected.cursor) << ", found " << CursorText(cursor) << "\n";
  return failure << "the screen as an expectation:\n" << GoldenSource(screen, expected.legend);
}

std::string GoldenSource(const ScreenState& screen, const std::vector<GoldenKey>& legend) {
  const std::vector<GoldenKey> keys = KeysOfScreen(screen, legend);
  const Cells cells = CellsOfScreen(screen, keys);

  std::vector<std::string> text(kRows);
  for (int row = 0; row < kRows; ++row) {
    for (const std::string& glyph : cells.glyphs[row]) text[row] += glyph;
    while (!text[row].empty() && text[row].back() == ' ') text[row].pop_back();
  }
  while (!text.empty() && text.back().empty()) text.pop_back();

  // Each row up to its last change of key; the rows at the end that only go on with the key
  // before them are left out.
  std::vector<std::string> map(kRows);
  for (int row = 0; row < kRows; ++row) {
    const std::string& row_keys = cells.keys[row];
    size_t end = kColumns;
    while (end > 1 && row_keys[end - 1] == row_keys[end - 2]) --end;
    map[row] = row_keys.substr(0, end);
  }
  while (map.size() > 1 && map.back().size() == 1 && map.back()[0] == map[map.size() - 2].back()) map.pop_back();

  std::string out = "{\n    .text = {\n";
  for (const std::string& row : text) out += "        " + Quoted(row) + ",\n";
  out += "    },\n    .attributes = {\n";
  for (const std::string& row : map) out += "        " + Quoted(row) + ",\n";
  out += "    },\n    .legend = {";
  for (size_t k = 0; k < keys.size(); ++k) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", keys[k].attribute);
    out += std::string(k == 0 ? "" : ", ") + "{'" + keys[k].key + "', " + hex + "}";
  }
  const GoldenCursor cursor = CursorOfScreen(screen);
  out += "},\n    .cursor = ";
  out += cursor.kind == GoldenCursor::kHidden
             ? std::string("CursorHidden()")
             : "CursorAt(" + std::to_string(cursor.column) + ", " + std::to_string(cursor.row) + ")";
  return out + ",\n}\n";
}
