// Drawing the PC's 80x25 text screen in the top-left corner of an xterm-compatible terminal:
// each cell as the Unicode character its glyph depicts in the loaded font, the 16 VGA colours as
// the 16 ANSI colours, the hardware cursor as the terminal's cursor. Frames are drawn by
// differences from the last one sent.
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"

// What the terminal shows of one cell.
struct TerminalCell {
  char32_t character;  // never a control character
  uint8_t foreground;  // VGA colour 0-15
  uint8_t background;  // VGA colour 0-15
  bool blink;
  bool operator==(const TerminalCell&) const = default;
};

// The cell at (column, row) as the screen shows it, given the glyph characters of the font.
TerminalCell ShownCell(const ScreenState& screen, const char32_t glyph_characters[256], int column,
                       int row);
// The character each code's glyph depicts in the font in effect: code page 850 with the
// adapter's own font; with a loaded font, the character of each replaced glyph. 00h and FFh
// are blanks.
void GlyphCharacters(const ScreenState& screen, char32_t out[256]);
std::string Utf8Of(char32_t c);
// SGR parameters of a cell's colours ("0;97;44"): bright colours as 90-97 and 100-107, so that
// they depend neither on bold nor on the terminal's colour count.
std::string ColourParameters(const TerminalCell& cell);

class TerminalPainter {
 public:
  // `cursor_shapes`: the terminal takes DECSCUSR (underline or block cursor).
  explicit TerminalPainter(bool cursor_shapes) : cursor_shapes_(cursor_shapes) {}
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
