// How the VGA shows its text screen: the DAC's sixteen colours, and the rule from a cell
// (character, attribute) and the adapter's state (blinking or bright backgrounds, the blink
// phase, the display on or off) to what the cell shows. Every host draws from this rule: the
// terminal in its colours, the page on its canvas, the screenshot tool in its PNG.
#pragma once

#include <cstdint>

#include "machine.h"

struct VgaColour {
  uint8_t red, green, blue;
};

// The default DAC palette in 8-bit values: 00h, AAh, 55h and FFh; colour 6 is brown (AA5500h),
// not dark yellow.
extern const VgaColour kVgaPalette[16];

// What one cell shows.
struct ShownColours {
  uint8_t foreground;  // palette index 0-15
  uint8_t background;  // palette index 0-15
  bool glyph_shown;    // false: only the background (display off, blink's dark phase)
  bool blinks;         // the character blinks (bit 7 with blinking on)
};

// The cell's colours given its attribute. Bit 7 blinks the character with blinking on (shown
// in `blink_phase_on`, hidden in the other phase), and brightens the background with blinking
// off. With the display off every cell is black: no glyph, black on black.
ShownColours ShowAttribute(uint8_t attribute, bool blink_enabled, bool display_enabled,
                           bool blink_phase_on = true);
inline ShownColours ShowCell(const ScreenState& screen, int column, int row, bool blink_phase_on = true) {
  return ShowAttribute(screen.Cell(column, row)[1], screen.blink_enabled, screen.display_enabled,
                       blink_phase_on);
}

// The cursor as the adapter draws it: false when it is off (CRTC 0Ah bit 5, a start line
// below the end line, a location outside the screen) or the display is off; else its cell
// and its first and last scan lines (0-15 of the cell's 16).
struct ShownCursor {
  int column, row;
  int first_line, last_line;
};
bool ShowCursor(const ScreenState& screen, ShownCursor& cursor);

// The screen as the adapter draws it, 640x400 pixels of 4 bytes (red, green, blue, 255: a
// canvas's order), row after row: each cell's glyph from the font in effect in the cell's
// colours, the cursor's scan lines as glyph lines. `cursor_phase_on` and `blink_phase_on` are
// the phases of the cursor's blink and of blinking characters (the VGA's 16 and 32 frames).
constexpr int kScreenPixelColumns = 640, kScreenPixelRows = 400;
void RenderScreen(const ScreenState& screen, uint8_t* rgba, bool cursor_phase_on = true,
                  bool blink_phase_on = true);
