// Screen cells and cursor. The cursor has no copy here: the two BIOS data area bytes are the
// cursor, read at every use so that console output through the BIOS is followed, and every
// placement writes them together with the CRT controller's cursor location.
#include "screen/screen.h"

#include "platform/platform.h"
#include "screen/screen_layout.h"

namespace {

constexpr uint8_t kCursorOff = 0x32;  // start scan line 18 with bit 5, cursor off

// Two cells in one 4-byte unit: character, attribute, character, attribute.
constexpr uint32_t CellPair(uint8_t character, uint8_t attribute) {
  uint32_t cell = static_cast<uint32_t>(character) | static_cast<uint32_t>(attribute) << 8;
  return cell | cell << 16;
}
constexpr uint32_t kBlankPair = CellPair(0x20, kNormalAttribute);

void WriteCrtc(uint8_t index, uint8_t value) {
  PortWriteWord(kCrtcIndexPort, static_cast<uint16_t>(index | value << 8));
}

struct ScreenModule {
  uint8_t saved_column;
  uint8_t saved_row;
};
ScreenModule Screen MODULE_STATE;

}  // namespace

uint8_t CurrentAttribute MODULE_STATE;

void InitTextScreen() { CurrentAttribute = kNormalAttribute; }

void InitAttributeSwitch() {}

uint8_t CursorColumn() { return FarPeek(kBiosDataArea, kBiosCursorColumn); }

uint8_t CursorRow() { return FarPeek(kBiosDataArea, kBiosCursorRow); }

void EnterTextMode() {
  BiosSetVideoMode(3);
  CurrentAttribute = kNormalAttribute;
}

void ClearScreen() { FillScreen(0x20, kNormalAttribute); }

void FillScreen(uint8_t character, uint8_t attribute) {
  FarFillDwords(kVideoMemory, 0, CellPair(character, attribute), kScreenBytes / 4);
  PlaceCursor(0, 0);
}

void PlaceCursor(uint8_t column, uint8_t row) {
  FarPoke(kBiosDataArea, kBiosCursorColumn, column);
  FarPoke(kBiosDataArea, kBiosCursorRow, row);
  uint16_t location = static_cast<uint16_t>(kScreenColumns * row + column);
  WriteCrtc(kCrtcLocationHigh, static_cast<uint8_t>(location >> 8));
  WriteCrtc(kCrtcLocationLow, static_cast<uint8_t>(location));
}

void PlaceCursorAtOffset(uint16_t offset) {
  PlaceCursor(static_cast<uint8_t>(offset % kRowBytes / kCellBytes), static_cast<uint8_t>(offset / kRowBytes));
}

void PlaceCursorColumn(uint8_t column) {
  PlaceCursor(column > kLastColumn ? kLastColumn : column, CursorRow());
}

void PlaceCursorRow(uint8_t row) {
  PlaceCursor(CursorColumn(), row > kLastRow ? kLastRow : row);
}

void SaveCursor() {
  Screen.saved_column = CursorColumn();
  Screen.saved_row = CursorRow();
}

void RestoreCursor() { PlaceCursor(Screen.saved_column, Screen.saved_row); }

// A target outside the first cell to the past-the-end position is held at those bounds.
void MoveCursor(int16_t cells) {
  int32_t target = kScreenColumns * CursorRow() + CursorColumn() + cells;
  if (target < 0) target = 0;
  if (target > kPastEndCell) target = kPastEndCell;
  PlaceCursor(static_cast<uint8_t>(target % kScreenColumns), static_cast<uint8_t>(target / kScreenColumns));
}

void MoveCursorRows(int8_t rows) {
  int row = CursorRow() + rows;
  if (row < 0) row = 0;
  PlaceCursorRow(static_cast<uint8_t>(row > 255 ? 255 : row));
}

void ShowNormalCursor() { SetCursorShape(0x0E, 0x0F); }

void ShowBlockCursor() { SetCursorShape(0x00, 0x0F); }

void HideCursor() { WriteCrtc(kCrtcCursorStart, kCursorOff); }

void SetCursorShape(uint8_t start, uint8_t end) {
  WriteCrtc(kCrtcCursorStart, start);
  WriteCrtc(kCrtcCursorEnd, end);
}

void ScrollUp() {
  FarMoveDwords(kVideoMemory, 0, kRowBytes, kLastRowOffset / 4);
  FarFillDwords(kVideoMemory, kLastRowOffset, kBlankPair, kRowBytes / 4);
}

// From the past-the-end position the next row lies two rows beyond the screen, so the screen
// scrolls twice and an empty row 23 stands between the last text and the cursor.
void NewLine() {
  int row = CursorRow() + 1;
  while (row > kLastRow) {
    ScrollUp();
    --row;
  }
  PlaceCursor(0, static_cast<uint8_t>(row));
}

void AdvanceToNextRow(uint16_t offset) {
  uint8_t column = static_cast<uint8_t>(offset % kRowBytes / kCellBytes);
  uint8_t row = static_cast<uint8_t>(offset / kRowBytes);
  if (column != 0) {
    ++row;
    column = 0;
    if (row == kScreenRows) {
      ScrollUp();
      row = kLastRow;
    }
  }
  PlaceCursor(column, row);
}

// The attribute mode control register through the address/data flip-flop of port 3C0h. The
// mode set leaves the flip-flop in either state depending on the adapter's BIOS, so a read of
// input status 1 first puts it in the address state; without it the sequence would land one
// write out of step and leave blinking unchanged.
void SetBlinking(bool enabled) {
  PortReadByte(kInputStatusPort);
  PortWriteByte(kAttributePort, kModeControl);  // palette source off: display blanked
  uint8_t address = PortReadByte(kAttributePort);
  PortWriteByte(kAttributePort, static_cast<uint8_t>(address | (enabled ? 0x0C : 0x04)));
  PortWriteByte(kAttributePort, 0xFF);  // palette source on: display shown again
  PortReadByte(kInputStatusPort);
}
