// The screen image: every display line rendered once, as a screen row of character and
// attribute bytes, into the extended-memory block; filler rows make it at least one screen.
#include "app/screen_image.h"

#include <cstring>

#include "app/viewer.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "textin/reader.h"
#include "textin/splitter.h"
#include "xms/xms_client.h"
#include "xms/xms_diagnostics.h"

uint32_t ImageSize MODULE_STATE;
uint32_t TotalRows MODULE_STATE;
uint32_t LastScrollOffset MODULE_STATE;

namespace {

constexpr uint8_t kMarkGlyph = 0x10;           // a right-pointing triangle
constexpr uint8_t kFormFeed = 0x0C;
// Made once, not at every row of the image.
constexpr CountedString kRowCopyAction = MakeText("la copie d'une ligne de texte dans le tampon");

struct {
  uint8_t* row_buffer;   // one row of cells in the data segment, the source of every row move
  uint32_t row_address;  // its real-mode address
} image MODULE_STATE;

// A cell as a 16-bit word, the character in the low byte.
constexpr uint16_t Cell(uint8_t character, uint8_t attribute) {
  return static_cast<uint16_t>(attribute << 8 | character);
}

// Renders one display line into the row buffer by the colour rules. The row is built as words
// (one loop per attribute, which the compiler can widen) and copied into the buffer whole.
void RenderRow(const CountedString& line, bool previous_empty) {
  uint16_t cells[kScreenColumns];
  const uint8_t length = line.length;
  uint8_t opening = length;  // where the paragraph opening's highlight starts, if anywhere
  if (length != 0 && previous_empty) {
    opening = 0;
    while (opening < length && IsBlankCharacter(line.text[opening])) ++opening;
  }
  for (uint8_t k = 0; k < opening; ++k) cells[k] = Cell(line.text[k], kBodyAttribute);
  for (uint8_t k = opening; k < length; ++k) cells[k] = Cell(line.text[k], kOpeningAttribute);
  for (uint8_t k = length; k < kScreenColumns; ++k) cells[k] = Cell(0x20, kBodyAttribute);
  if (length != 0 && !previous_empty && line.text[0] == ContinuationMark) cells[0] = Cell(kMarkGlyph, kMarkAttribute);
  std::memcpy(image.row_buffer, cells, kRowBytes);
}

// Moves the row buffer into the block at ImageSize.
void StoreRow() {
  XmsMoveRecord.Length = kRowBytes;
  XmsMoveRecord.SourceHandle = 0;
  XmsMoveRecord.SourceOffset = image.row_address;
  XmsMoveRecord.DestHandle = XmsHandle;
  XmsMoveRecord.DestOffset = ImageSize;
  XmsMove(&XmsMoveRecord);
  XmsCheck(kRowCopyAction);
  ImageSize += kRowBytes;
}

}  // namespace

void BuildScreenImage() {
  SetBlinking(false);
  if (image.row_buffer == nullptr) image.row_buffer = ReserveDataBuffer(kRowBytes);
  image.row_address = XmsRealAddress(image.row_buffer);
  ImageSize = 0;
  bool previous_empty = true;
  do {
    NextLine();
    // A line of a lone form feed counts as empty, here and as the next line's previous one.
    if (CurrentLine.length == 1 && CurrentLine.text[0] == kFormFeed) CurrentLine.length = 0;
    RenderRow(CurrentLine, previous_empty);
    StoreRow();
    previous_empty = CurrentLine.length == 0;
  } while (!EndOfData);

  TotalRows = ImageSize / kRowBytes;
  LastScrollOffset = ImageSize >= kScreenBytes ? ImageSize - kPageBytes : 1;
  if (ImageSize < kScreenBytes) {
    for (uint8_t k = 0; k < kScreenColumns; ++k) {
      image.row_buffer[2 * k] = 0x20;
      image.row_buffer[2 * k + 1] = kViewBackgroundAttribute;
    }
    while (ImageSize < kScreenBytes) StoreRow();
  }
}
