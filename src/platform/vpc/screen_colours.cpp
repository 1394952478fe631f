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
