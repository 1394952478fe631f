// The screen image: every display line rendered once, as a screen row of character and
// attribute bytes, into the extended-memory block; filler rows make it at least one screen.
#include "app/screen_image.h"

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

// Renders one display line into the row buffer by the colour rules, in place: a cell is a
// character byte, then its attribute byte (one loop per attribute, which the compiler widens).
// Built elsewhere and copied in, the row's narrow stores would hold up the copy's wide loads.
void RenderRow(const CountedString& line, bool previous_empty) {
  uint8_t* __restrict const row = image.row_buffer;
  const uint8_t* __restrict const text = line.text;
  const uint8_t length = line.length;
  uint8_t opening = length;  // where the paragraph opening's highlight starts, if anywhere
  if (length != 0 && previous_empty) {
    opening = 0;
    while (opening < length && IsBlankCharacter(text[opening])) ++opening;
  }
  auto put = [row](int k, uint8_t character, uint8_t attribute) {
    row[2 * k] = character;
    row[2 * k + 1] = attribute;
  };
  for (int k = 0; k < opening; ++k) put(k, text[k], kBodyAttribute);
  for (int k = opening; k < length; ++k) put(k, text[k], kOpeningAttribute);
  for (int k = length; k < kScreenColumns; ++k) put(k, 0x20, kBodyAttribute);
  if (length != 0 && !previous_empty && text[0] == ContinuationMark) put(0, kMarkGlyph, kMarkAttribute);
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
