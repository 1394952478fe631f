#include "screen_colours.h"

const VgaColour kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

ShownColours ShowAttribute(uint8_t attribute, bool blink_enabled, bool display_enabled,
                           bool blink_phase_on) {
  // Display off: the attribute controller sends the overscan colour, black, for every pixel.
  if (!display_enabled) return {0, 0, false, false};
  ShownColours shown{static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>((attribute >> 4) & 0x07),
                     true, false};
  if (attribute & 0x80) {
    if (blink_enabled) {
      shown.blinks = true;
      shown.glyph_shown = blink_phase_on;
    } else {
      shown.background |= 0x08;
    }
  }
  return shown;
}

bool ShowCursor(const ScreenState& screen, ShownCursor& cursor) {
  const int first = screen.cursor_start & 0x1F, last = screen.cursor_end & 0x1F;
  if (!screen.display_enabled || !screen.CursorVisible() || first > last) return false;
  cursor.column = screen.cursor_location % kScreenColumns;
  cursor.row = screen.cursor_location / kScreenColumns;
  cursor.first_line = first;
  cursor.last_line = last < 15 ? last : 15;
  return true;
}

void RenderScreen(const ScreenState& screen, uint8_t* rgba, bool cursor_phase_on, bool blink_phase_on) {
  ShownCursor cursor{};
  const bool cursor_on = cursor_phase_on && ShowCursor(screen, cursor);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const ShownColours shown = ShowCell(screen, column, row, blink_phase_on);
      const VgaColour& on = kVgaPalette[shown.foreground];
      const VgaColour& off = kVgaPalette[shown.background];
      const uint8_t* glyph = &screen.font[screen.Cell(column, row)[0] * 16];
      const bool cursor_here = cursor_on && row == cursor.row && column == cursor.column;
      for (int line = 0; line < 16; ++line) {
        int bits = cursor_here && line >= cursor.first_line && line <= cursor.last_line ? 0xFF : glyph[line];
        if (!shown.glyph_shown) bits = 0;
        uint8_t* pixel = rgba + ((row * 16 + line) * kScreenPixelColumns + column * 8) * 4;
        for (int bit = 0; bit < 8; ++bit, pixel += 4) {
          const VgaColour& colour = bits & (0x80 >> bit) ? on : off;
          pixel[0] = colour.red;
          pixel[1] = colour.green;
          pixel[2] = colour.blue;
          pixel[3] = 0xFF;
        }
      }
    }
  }
}
