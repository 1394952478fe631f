#include "terminal_output.h"

#include <cstring>

#include "adapter_font.h"
#include "code_page_850.h"
#include "glyph_characters.h"
#include "screen_colours.h"

namespace {

// VGA colour order (blue, green, cyan, red ...) to ANSI's (red, green, yellow, blue ...).
constexpr uint8_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace


namespace {

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}


// DECSCUSR: 1 a blinking block, 3 a blinking underline, as the PC's cursor blinks. A cursor
// over six scan lines or more reads as a block.
int CursorShapeCode(const ShownCursor& cursor) { return cursor.last_line - cursor.first_line + 1 >= 6 ? 1 : 3; }

}  // namespace


TerminalCell ShownCell(const ScreenState& screen, const char32_t glyph_characters[256], int column,
                       int row) {
  ShownColours shown = ShowCell(screen, column, row);
  return {shown.glyph_shown ? glyph_characters[screen.Cell(column, row)[0]] : U' ', shown.foreground,
          shown.background, shown.blinks};
}


ColourMode ChooseColourMode(const char* setting, const char* colorterm, int terminfo_colours,
                            bool direct_colour) {
  auto is = [](const char* text, const char* value) { return text != nullptr && std::strcmp(text, value) == 0; };
  const ColourMode own = terminfo_colours >= 16  ? ColourMode::kSixteen
                         : terminfo_colours >= 8 ? ColourMode::kEight
                                                 : ColourMode::kMonochrome;
  if (is(setting, "terminal")) return own;
  if (is(setting, "24bit") || is(setting, "truecolor")) return ColourMode::kDirect;
  if (is(setting, "256")) return ColourMode::kCube;
  if (is(setting, "16")) return ColourMode::kSixteen;
  if (is(setting, "8")) return ColourMode::kEight;
  if (is(setting, "mono")) return ColourMode::kMonochrome;
  if (direct_colour) return ColourMode::kDirect;
  // COLORTERM comes down from whatever terminal started the session; an entry that names
  // eight colours or none (TERM=linux, screen, vt100) is the narrower word.
  if ((is(colorterm, "truecolor") || is(colorterm, "24bit")) && own == ColourMode::kSixteen)
    return ColourMode::kDirect;
  return terminfo_colours >= 256 ? ColourMode::kCube : own;
}

VgaColour PaletteEntry(int entry) {
  if (entry >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (entry - 232));
    return {grey, grey, grey};
  }
  auto level = [](int step) { return static_cast<uint8_t>(step == 0 ? 0 : 55 + 40 * step); };
  return {level((entry - 16) / 36), level((entry - 16) / 6 % 6), level((entry - 16) % 6)};
}

int CubeIndexOf(int vga_colour) {
  static const auto kNearest = [] {
    struct Table {
      uint8_t index[16];
    } table{};
    for (int colour = 0; colour < 16; ++colour) {
      const VgaColour& want = kVgaPalette[colour];
      long best = -1;
      for (int entry = 16; entry < 256; ++entry) {
        const VgaColour rgb = PaletteEntry(entry);
        const long dr = rgb.red - want.red, dg = rgb.green - want.green, db = rgb.blue - want.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
          best = distance;
          table.index[colour] = static_cast<uint8_t>(entry);
        }
      }
    }
    return table;
  }();
  return kNearest.index[vga_colour & 0x0F];
}

namespace {

// Black text reads on these base colours (green, cyan, brown, light grey); light grey on the
// others.
bool LightBase(int colour) { return colour == 2 || colour == 3 || colour == 6 || colour == 7; }

// A background a monochrome display shows in reverse video: the light ones by luminance
// (green, cyan, brown, light grey and every bright colour but dark grey).
bool LightBackground(int colour) {
  const VgaColour& c = kVgaPalette[colour];
  return 299 * c.red + 587 * c.green + 114 * c.blue > 90 * 1000;
}

}  // namespace

std::string ColourParameters(const TerminalCell& cell, ColourMode mode) {
  std::string text = "0";
  auto add = [&text](int value) {
    text += ';';
    text += std::to_string(value);
  };
  switch (mode) {
    case ColourMode::kDirect:
      for (auto [selector, colour] : {std::pair{38, cell.foreground}, std::pair{48, cell.background}}) {
        const VgaColour& rgb = kVgaPalette[colour];
        add(selector);
        add(2);
        add(rgb.red);
        add(rgb.green);
        add(rgb.blue);
      }
      break;
    case ColourMode::kCube:
      add(38);
      add(5);
      add(CubeIndexOf(cell.foreground));
      add(48);
      add(5);
      add(CubeIndexOf(cell.background));
      break;
    case ColourMode::kSixteen: {
      // Most themes draw light grey near white: white over it (the status text over the
      // position bar) would vanish, so it is black there.
      const int foreground = cell.foreground == 15 && cell.background == 7 ? 0 : cell.foreground;
      add((foreground < 8 ? 30 : 90) + kAnsiOfVga[foreground & 7]);
      add((cell.background < 8 ? 40 : 100) + kAnsiOfVga[cell.background & 7]);
      break;
    }
    case ColourMode::kEight: {
      const int background = cell.background & 7;
      int foreground = cell.foreground & 7;
      bool bold = cell.foreground >= 8;
      if (foreground == background && cell.foreground != cell.background) {
        foreground = LightBase(background) ? 0 : 7;
        bold = false;
      }
      if (bold) add(1);
      add(30 + kAnsiOfVga[foreground]);
      add(40 + kAnsiOfVga[background]);
      break;
    }
    case ColourMode::kMonochrome:
      if (cell.foreground >= 8) add(1);
      if (LightBackground(cell.background)) add(7);
      else if (cell.background >= 8) add(4);
      break;
  }
  if (cell.blink) add(5);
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
      // A glyph in its own background's colour is not seen on the PC: a blank (which
      // matters where the terminal cannot hide it, in monochrome or with bold brightening).
      if (cell.foreground == cell.background) cell.character = U' ';
      TerminalCell& shown = shown_[row * kScreenColumns + column];
      if (valid_ && cell == shown) continue;
      if (out.empty() && cursor_shown_) {
        out += "\x1b[?25l";  // no cursor wandering over the cells being drawn
        cursor_shown_ = false;
      }
      if (at_row != row || at_column != column) AppendMove(out, row, column);
      if (!colours_known || colours.foreground != cell.foreground ||
          colours.background != cell.background || colours.blink != cell.blink) {
        out += "\x1b[" + ColourParameters(cell, colours_) + "m";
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

  ShownCursor shown_cursor{};
  bool cursor = ShowCursor(screen, shown_cursor);
  int cursor_row = shown_cursor.row;
  int cursor_column = shown_cursor.column;
  if (cursor) {
    int shape = CursorShapeCode(shown_cursor);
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
