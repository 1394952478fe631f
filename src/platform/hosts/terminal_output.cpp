#include "terminal_output.h"

#include <cstring>

#include "adapter_font.h"
#include "code_page_850.h"
#include "glyph_characters.h"

namespace {

// VGA colour order (blue, green, cyan, red ...) to ANSI's (red, green, yellow, blue ...).
constexpr uint8_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string Utf8Of(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

namespace {

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// A character the terminal may be sent: no C0 or C1 control, no DEL; blanks for the null and
// the no-break space, which the PC draws as empty cells.
char32_t Printable(char32_t c) {
  if (c == 0 || c == 0xA0) return U' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return U'?';
  return c;
}

bool CursorShown(const ScreenState& screen) {
  return screen.display_enabled && screen.CursorVisible() &&
         (screen.cursor_start & 0x1F) <= (screen.cursor_end & 0x1F);
}

// DECSCUSR: 1 a blinking block, 3 a blinking underline, as the PC's cursor blinks. A cursor
// over six scan lines or more reads as a block.
int CursorShapeCode(const ScreenState& screen) {
  int lines = (screen.cursor_end & 0x1F) - (screen.cursor_start & 0x1F) + 1;
  return lines >= 6 ? 1 : 3;
}

}  // namespace

void GlyphCharacters(const ScreenState& screen, char32_t out[256]) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t* glyph = &screen.font[code * 16];
    char32_t c = kCodePage850Glyphs[code];
    if (screen.user_font && std::memcmp(glyph, &kAdapterFont[code * 16], 16) != 0) {
      char32_t depicted = GlyphCharacter(glyph);
      if (depicted != 0) c = depicted;  // an unknown glyph keeps its code's character
    }
    out[code] = Printable(c);
  }
}

TerminalCell ShownCell(const ScreenState& screen, const char32_t glyph_characters[256], int column,
                       int row) {
  if (!screen.display_enabled) return {U' ', 7, 0, false};
  const uint8_t* cell = screen.Cell(column, row);
  uint8_t attribute = cell[1];
  TerminalCell shown{glyph_characters[cell[0]], static_cast<uint8_t>(attribute & 0x0F),
                     static_cast<uint8_t>((attribute >> 4) & 0x07), false};
  if (attribute & 0x80) {
    if (screen.blink_enabled) shown.blink = true;
    else shown.background |= 0x08;
  }
  return shown;
}

std::string ScreenText(const ScreenState& screen) {
  char32_t characters[256];
  GlyphCharacters(screen, characters);
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int column = 0; column < kScreenColumns; ++column)
      line += Utf8Of(ShownCell(screen, characters, column, row).character);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string ColourParameters(const TerminalCell& cell, bool sixteen_colours) {
  std::string text = "0;";
  if (sixteen_colours) {
    int foreground = (cell.foreground < 8 ? 30 : 90) + kAnsiOfVga[cell.foreground & 7];
    int background = (cell.background < 8 ? 40 : 100) + kAnsiOfVga[cell.background & 7];
    text += std::to_string(foreground) + ";" + std::to_string(background);
  } else {
    // Eight colours: a bright foreground is its base colour in bold (which such terminals show
    // bright), a bright background its base colour; unless that is the foreground's own, when
    // light grey (black behind light grey) keeps the text readable: black on dark grey, the
    // scroll view's status line, shows as black on light grey.
    int background = cell.background & 7;
    if (cell.background >= 8 && cell.foreground == background) background = background == 7 ? 0 : 7;
    if (cell.foreground >= 8) text += "1;";
    text += std::to_string(30 + kAnsiOfVga[cell.foreground & 7]) + ";" + std::to_string(40 + kAnsiOfVga[background]);
  }
  if (cell.blink) text += ";5";
  return text;
}

std::string TerminalPainter::Paint(const ScreenState& screen) {
  if (!font_known_ || user_font_ != screen.user_font ||
      std::memcmp(font_, screen.font, sizeof font_) != 0) {
    GlyphCharacters(screen, characters_);
    std::memcpy(font_, screen.font, sizeof font_);
    user_font_ = screen.user_font;
    font_known_ = true;
  }

  std::string out;
  int at_row = -1, at_column = -1;  // where the terminal's cursor stands, when known
  bool colours_known = false;
  TerminalCell colours{};
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      TerminalCell cell = ShownCell(screen, characters_, column, row);
      TerminalCell& shown = shown_[row * kScreenColumns + column];
      if (valid_ && cell == shown) continue;
      if (out.empty() && cursor_shown_) {
        out += "\x1b[?25l";  // no cursor wandering over the cells being drawn
        cursor_shown_ = false;
      }
      if (at_row != row || at_column != column) AppendMove(out, row, column);
      if (!colours_known || colours.foreground != cell.foreground ||
          colours.background != cell.background || colours.blink != cell.blink) {
        out += "\x1b[" + ColourParameters(cell, sixteen_colours_) + "m";
        colours = cell;
        colours_known = true;
      }
      AppendUtf8(out, cell.character);
      shown = cell;
      at_row = row;
      // With auto-margin off the cursor stays on the last column: the next cell needs a move.
      at_column = column + 1 < kScreenColumns ? column + 1 : -1;
    }
  }

  bool cursor = CursorShown(screen);
  int cursor_row = screen.cursor_location / kScreenColumns;
  int cursor_column = screen.cursor_location % kScreenColumns;
  if (cursor) {
    int shape = CursorShapeCode(screen);
    bool moved = !out.empty() || cursor_row != cursor_row_ || cursor_column != cursor_column_;
    if (moved || !cursor_shown_) AppendMove(out, cursor_row, cursor_column);
    if (cursor_shapes_ && shape != cursor_shape_) {
      out += "\x1b[" + std::to_string(shape) + " q";
      cursor_shape_ = shape;
    }
    if (!cursor_shown_) out += "\x1b[?25h";
    cursor_row_ = cursor_row;
    cursor_column_ = cursor_column;
  } else if (cursor_shown_ || !valid_) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = cursor;
  valid_ = true;
  return out;
}
