// Frames: a border of box-drawing characters, single or double, or a filled box, drawn with the
// repeat operations and the positioned writer.
#include "screen/frames.h"

#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"

namespace {

struct BorderPieces {
  uint8_t horizontal, vertical, top_left, bottom_left, top_right, bottom_right;
};
constexpr BorderPieces kSingleBorder = {0xC4, 0xB3, 0xDA, 0xC0, 0xBF, 0xD9};
constexpr BorderPieces kDoubleBorder = {0xCD, 0xBA, 0xC9, 0xC8, 0xBB, 0xBC};

void WriteCorner(uint8_t column, uint8_t row, uint8_t piece, uint8_t attribute) {
  CountedString corner{};
  AppendChar(corner, piece);
  WriteTextAtAttr(column, row, corner, attribute);
}

void DrawBorder(const BorderPieces& pieces, uint8_t column, uint8_t row, uint8_t width,
                uint8_t height, uint8_t attribute) {
  uint8_t right = static_cast<uint8_t>(column + width - 1);
  uint8_t bottom = static_cast<uint8_t>(row + height - 1);
  uint8_t inner_width = static_cast<uint8_t>(width - 2);
  uint8_t inner_height = static_cast<uint8_t>(height - 2);
  RepeatCharAt(static_cast<uint8_t>(column + 1), row, inner_width, pieces.horizontal, attribute);
  RepeatCharAt(static_cast<uint8_t>(column + 1), bottom, inner_width, pieces.horizontal, attribute);
  RepeatCharDown(column, static_cast<uint8_t>(row + 1), inner_height, pieces.vertical, attribute);
  RepeatCharDown(right, static_cast<uint8_t>(row + 1), inner_height, pieces.vertical, attribute);
  WriteCorner(column, row, pieces.top_left, attribute);
  WriteCorner(column, bottom, pieces.bottom_left, attribute);
  WriteCorner(right, row, pieces.top_right, attribute);
  WriteCorner(right, bottom, pieces.bottom_right, attribute);
}

}  // namespace

// A width below 2, which no caller asks for, is drawn as 2 after the centring.
void DrawFrame(uint8_t column, uint8_t row, uint8_t width, uint8_t height, uint8_t style,
               uint8_t attribute) {
  if (static_cast<int8_t>(column) < 0) column = static_cast<uint8_t>((kScreenColumns - width) / 2);
  if (static_cast<int8_t>(row) < 0) row = static_cast<uint8_t>((kScreenRows - height) / 2);
  if (height < 2) height = 2;
  if (width < 2) width = 2;

  if (style & FrameDouble) DrawBorder(kDoubleBorder, column, row, width, height, attribute);
  else if (!(style & FrameFilled)) DrawBorder(kSingleBorder, column, row, width, height, attribute);

  uint8_t bottom = static_cast<uint8_t>(row + height - 1);
  if (style & FrameFilled) {
    for (int r = row; r <= bottom; ++r)
      RepeatCharAt(column, static_cast<uint8_t>(r), width, 0x20, attribute);
  } else if (style & FrameClearInside) {
    for (int r = row + 1; r < bottom; ++r)
      RepeatCharAt(static_cast<uint8_t>(column + 1), static_cast<uint8_t>(r),
                   static_cast<uint8_t>(width - 2), 0x20, attribute);
  }
  PlaceCursor(static_cast<uint8_t>(column + 1), static_cast<uint8_t>(row + 1));
}
