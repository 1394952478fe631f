// Drawing the PC's 80x25 text screen in the top-left corner of an xterm-compatible terminal:
// each cell as the Unicode character its glyph depicts in the loaded font, in the VGA's own
// colours where the terminal can show them (else its nearest), the hardware cursor as the
// terminal's cursor. Frames are drawn by differences from the last one sent.
#pragma once

#include <cstdint>
#include <string>

#include "glyph_characters.h"
#include "machine.h"
#include "screen_colours.h"

// How the terminal is asked for colours.
enum class ColourMode : uint8_t {
  kDirect,      // 24-bit: SGR 38;2 and 48;2 with the VGA's values
  kCube,        // 256 colours: the nearest entries of the 6x6x6 cube and the grey ramp (16-255)
  kSixteen,     // the terminal's own 16 ANSI colours
  kEight,       // the terminal's own eight, bright foregrounds also bold
  kMonochrome,  // no colour: reverse video, bold, underline
};

// The mode for a terminal: FEUILLOIR_COULEURS (`setting`: terminal, 24bit, 256, 16, 8 or mono;
// null or unknown: chosen from the terminal), COLORTERM (truecolor or 24bit: 24-bit colour),
// terminfo's colour count (-1: the entry does not say) and its RGB or Tc flag.
ColourMode ChooseColourMode(const char* setting, const char* colorterm, int terminfo_colours,
                            bool direct_colour);
// The entry of the 256-colour palette (16-255) nearest to a VGA colour.
int CubeIndexOf(int vga_colour);
// An entry 16-255 of the 256-colour palette: the 6x6x6 cube (levels 0, 95, 135 ... 255), then
// the grey ramp (8, 18 ... 238).
VgaColour PaletteEntry(int entry);

// What the terminal shows of one cell.
struct TerminalCell {
  char32_t character;  // never a control character
  uint8_t foreground;  // VGA colour 0-15
  uint8_t background;  // VGA colour 0-15
  bool blink;
  bool operator==(const TerminalCell&) const = default;
};

// The cell at (column, row) as the screen shows it, given the glyph characters of the font:
// a blank where the glyph is not shown (display off), blinking cells in their shown phase.
TerminalCell ShownCell(const ScreenState& screen, const char32_t glyph_characters[256], int column,
                       int row);
// SGR parameters of a cell's colours: "0;38;2;255;255;85;48;2;0;0;170" (24-bit),
// "0;38;5;227;48;5;19" (256), "0;93;44" (16: bright colours as 90-97 and 100-107, so that they
// do not depend on bold; white on light grey, which themes draw near white, black there),
// "0;1;33;44" (8), "0;1" (monochrome). With eight colours a bright
// background is its base colour and a bright foreground its base colour in bold; where the
// foreground's base is the background, the foreground changes (black on green, cyan, brown and
// light grey, light grey on the others), so that every character stays readable whether or not
// bold brightens. Without colours a light background is reverse video, dark grey an
// underline, a bright foreground bold.
std::string ColourParameters(const TerminalCell& cell, ColourMode mode = ColourMode::kSixteen);

class TerminalPainter {
 public:
  // `cursor_shapes`: the terminal takes DECSCUSR (underline or block cursor).
  explicit TerminalPainter(bool cursor_shapes, ColourMode colours = ColourMode::kSixteen)
      : cursor_shapes_(cursor_shapes), colours_(colours) {}
  // The bytes that bring the terminal from the last frame to `screen`: the changed cells, then
  // the cursor. Empty when nothing the terminal shows has changed. Needs auto-margin off, so
  // that the bottom-right cell does not scroll.
  std::string Paint(const ScreenState& screen);
  // The terminal's content and cursor are unknown (first frame, after a resize, after the
  // terminal was given back): the next frame draws all and sets the cursor again.
  void Invalidate() {
    valid_ = false;
    cursor_shape_ = -1;
  }

 private:
  bool cursor_shapes_;
  ColourMode colours_;
  bool valid_ = false;
  TerminalCell shown_[kScreenCells] = {};
  bool cursor_shown_ = false;
  int cursor_shape_ = -1;  // the DECSCUSR code sent last
  int cursor_row_ = -1, cursor_column_ = -1;
  uint8_t font_[4096] = {};
  bool user_font_ = false;
  bool font_known_ = false;
  char32_t characters_[256] = {};
};
