#include "screen_picture.h"

#include <cstring>

namespace {

// The VGA's default 16 colours, 6-bit DAC values scaled to 8 bits, as R, G, B, A.
constexpr uint8_t kPalette[16][4] = {
    {0x00, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0xAA, 0xFF}, {0x00, 0xAA, 0x00, 0xFF}, {0x00, 0xAA, 0xAA, 0xFF},
    {0xAA, 0x00, 0x00, 0xFF}, {0xAA, 0x00, 0xAA, 0xFF}, {0xAA, 0x55, 0x00, 0xFF}, {0xAA, 0xAA, 0xAA, 0xFF},
    {0x55, 0x55, 0x55, 0xFF}, {0x55, 0x55, 0xFF, 0xFF}, {0x55, 0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
};

}  // namespace

void DrawScreenPicture(const ScreenState& screen, bool cursor_shown, bool characters_shown, uint8_t* rgba) {
  const int cursor_row = screen.cursor_location / kScreenColumns;
  const int cursor_column = screen.cursor_location % kScreenColumns;
  const int cursor_start = screen.cursor_start & 0x1F, cursor_end = screen.cursor_end & 0x1F;
  const bool cursor = cursor_shown && screen.CursorVisible() && cursor_start <= cursor_end;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const uint8_t code = screen.Cell(column, row)[0];
      const uint8_t attribute = screen.Cell(column, row)[1];
      int foreground = attribute & 0x0F;
      int background = (attribute >> 4) & 0x07;
      if (attribute & 0x80) {
        if (!screen.blink_enabled) background |= 0x08;
        else if (!characters_shown) foreground = background;
      }
      if (!screen.display_enabled) foreground = background = 0;
      const uint8_t* glyph = &screen.font[code * 16];
      const bool cursor_here = cursor && row == cursor_row && column == cursor_column;
      uint8_t* line_start = rgba + (static_cast<size_t>(row) * 16 * kPictureWidth + column * 8) * 4;
      for (int line = 0; line < 16; ++line, line_start += kPictureWidth * 4) {
        const bool cursor_line = cursor_here && line >= cursor_start && line <= cursor_end;
        const uint8_t bits = cursor_line ? 0xFF : glyph[line];
        for (int bit = 0; bit < 8; ++bit)
          std::memcpy(line_start + bit * 4, kPalette[bits & (0x80 >> bit) ? foreground : background], 4);
      }
    }
  }
}
