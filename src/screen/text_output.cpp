// Text output: every writer goes through WriteCells, which puts a text into consecutive cells
// from a byte offset, scrolls when the text needs a cell past the last one, and then places
// the cursor after the text or at the start of the next row.
#include "screen/text_output.h"

#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"

namespace {

enum class CursorAfter { kAfterText, kNextRow };

// Where the attribute comes from: CurrentAttribute, read at each cell, or a fixed value.
struct CellColour {
  bool current;
  uint8_t attribute;
};
constexpr CellColour kCurrentColour = {true, 0};
constexpr CellColour Colour(uint8_t attribute) { return {false, attribute}; }

uint16_t CursorOffset() { return CellOffset(CursorColumn(), CursorRow()); }

void PutCell(uint16_t offset, uint8_t character, uint8_t attribute) {
  FarPoke(kVideoMemory, offset, character);
  FarPoke(kVideoMemory, static_cast<uint16_t>(offset + 1), attribute);
}

// Writes `count` characters of `text` from index `first` at `offset`; returns the offset after.
uint16_t PutCells(uint16_t offset, const CountedString& text, uint16_t first, uint16_t count,
                  CellColour colour) {
  for (uint16_t i = 0; i < count; ++i) {
    PutCell(offset, text.text[first + i], colour.current ? CurrentAttribute : colour.attribute);
    offset = static_cast<uint16_t>(offset + kCellBytes);
  }
  return offset;
}

// The one writing procedure of the family. A start beyond the past-the-end position is taken
// as the past-the-end position, so nothing is ever written outside the screen.
void WriteCells(uint16_t offset, const CountedString& text, CellColour colour, CursorAfter after) {
  if (offset > kPastEndOffset) offset = kPastEndOffset;
  uint16_t length = text.length;
  if (after == CursorAfter::kNextRow && length == 0) {
    NewLine();
    return;
  }
  if (offset + kCellBytes * length <= kScreenBytes) {
    offset = PutCells(offset, text, 0, length, colour);
  } else {
    uint16_t first = 0;
    for (;;) {
      uint16_t room = static_cast<uint16_t>((kScreenBytes - offset) / kCellBytes);
      PutCells(offset, text, first, room, colour);
      ScrollUp();
      offset = kLastRowOffset;
      first = static_cast<uint16_t>(first + room);
      if (length - first < kScreenColumns) break;
    }
    offset = PutCells(offset, text, first, static_cast<uint16_t>(length - first), colour);
  }
  if (after == CursorAfter::kNextRow) AdvanceToNextRow(offset);
  else PlaceCursorAtOffset(offset);
}

// The offset of a positioned write: a negative column centres the text, a negative row is the
// middle row, 12.
uint16_t PositionOffset(uint8_t column, uint8_t row, uint8_t length) {
  int x = static_cast<int8_t>(column);
  int y = static_cast<int8_t>(row);
  if (x < 0) x = length < kScreenColumns ? (kScreenColumns - length) / 2 : 0;
  if (y < 0) y = kMiddleRow;
  return CellOffset(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}

// The repeat operations. A repeat stops at the first cell that would lie past the screen and
// leaves the cursor there.
void RepeatCells(uint16_t offset, uint8_t count, uint8_t character, uint8_t attribute,
                 uint16_t step) {
  for (uint8_t i = 0; i < count && offset < kPastEndOffset; ++i) {
    PutCell(offset, character, attribute);
    offset = static_cast<uint16_t>(offset + step);
  }
  PlaceCursorAtOffset(offset);
}

}  // namespace

void WriteText(const CountedString& text) {
  WriteCells(CursorOffset(), text, kCurrentColour, CursorAfter::kAfterText);
}

void WriteTextLine(const CountedString& text) {
  WriteCells(CursorOffset(), text, kCurrentColour, CursorAfter::kNextRow);
}

void WriteTextAttr(const CountedString& text, uint8_t attribute) {
  WriteCells(CursorOffset(), text, Colour(attribute), CursorAfter::kAfterText);
}

// An empty text gives an empty line, as with WriteTextLine.
void WriteTextLineAttr(const CountedString& text, uint8_t attribute) {
  WriteCells(CursorOffset(), text, Colour(attribute), CursorAfter::kNextRow);
}

void WriteTextAt(uint8_t column, uint8_t row, const CountedString& text) {
  WriteCells(PositionOffset(column, row, text.length), text, kCurrentColour,
             CursorAfter::kAfterText);
}

void WriteTextAtAttr(uint8_t column, uint8_t row, const CountedString& text, uint8_t attribute) {
  WriteCells(PositionOffset(column, row, text.length), text, Colour(attribute),
             CursorAfter::kAfterText);
}

void WriteNumber(int32_t value, uint8_t attribute) { WriteTextAttr(DecimalText(value), attribute); }

void WriteNumberLine(int32_t value, uint8_t attribute) {
  WriteTextLineAttr(DecimalText(value), attribute);
}

void RepeatChar(uint8_t count, uint8_t character, uint8_t attribute) {
  RepeatCells(CursorOffset(), count, character, attribute, kCellBytes);
}

void RepeatCharAt(uint8_t column, uint8_t row, uint8_t count, uint8_t character,
                  uint8_t attribute) {
  RepeatCells(CellOffset(column, row), count, character, attribute, kCellBytes);
}

void RepeatCharDown(uint8_t column, uint8_t row, uint8_t count, uint8_t character,
                    uint8_t attribute) {
  RepeatCells(CellOffset(column, row), count, character, attribute, kRowBytes);
}
