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
// The screen as text, as a reader of it sees it: 25 lines in UTF-8, each ended by a line feed,
// its cells' characters with the blanks at its end dropped.
std::string ScreenText(const ScreenState& screen);
// SGR parameters of a cell's colours ("0;97;44"). On a terminal of 16 colours or more, bright
// colours as 90-97 and 100-107, so that they do not depend on bold; on one of fewer, the
// nearest of its eight, so that a foreground and a background that differ on the PC differ
// there too ("0;1;33;44").
std::string ColourParameters(const TerminalCell& cell, bool sixteen_colours = true);

class TerminalPainter {
 public:
  // `cursor_shapes`: the terminal takes DECSCUSR (underline or block cursor);
  // `sixteen_colours`: it has 16 colours or more (else eight).
  explicit TerminalPainter(bool cursor_shapes, bool sixteen_colours = true)
      : cursor_shapes_(cursor_shapes), sixteen_colours_(sixteen_colours) {}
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
  bool sixteen_colours_;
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
