#include "screen_text.h"

#include "code_page_850.h"

std::string TextAt(const ScreenState& screen, int column, int row, int length) {
  std::string out;
  for (int c = column; c < column + length && c < kScreenColumns; ++c) out += GlyphToUtf8(CharAt(screen, c, row));
  return out;
}

std::string RowText(const ScreenState& screen, int row) { return TextAt(screen, 0, row, kScreenColumns); }

std::string RowTrimmed(const ScreenState& screen, int row) {
  std::string text = RowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

uint8_t CharAt(const ScreenState& screen, int column, int row) { return screen.Cell(column, row)[0]; }

uint8_t AttributeAt(const ScreenState& screen, int column, int row) {
  return screen.Cell(column, row)[1];
}

bool SpanHasAttribute(const ScreenState& screen, int column, int row, int length, uint8_t attribute) {
  for (int c = column; c < column + length; ++c)
    if (AttributeAt(screen, c, row) != attribute) return false;
  return true;
}

int CursorColumnOf(const ScreenState& screen) { return screen.cursor_location % kScreenColumns; }
int CursorRowOf(const ScreenState& screen) { return screen.cursor_location / kScreenColumns; }

std::string ScreenDump(const ScreenState& screen) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) out += "|" + RowTrimmed(screen, row) + "\n";
  return out;
}
