// The PC's screen as a terminal shows it: glyph characters, colours, cursor, drawing by
// differences. The painter's bytes are played on a small model of a terminal that knows only
// what the painter may send (cursor moves, colours, cursor visibility and shape); any other
// control byte, or a character written past the last column, is a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter_font.h"
#include "code_page_850.h"
#include "font/western_font.h"
#include "terminal_host.h"
#include "terminal_output.h"

namespace {

struct ModelTerminal {
  char32_t characters[25][80];
  std::string colours[25][80];  // the SGR parameters in force when the cell was written
  int row = 0, column = 0;
  std::string sgr = "0";
  bool cursor_visible = true;
  int cursor_shape = 0;
  std::vector<std::string> faults;

  ModelTerminal() {
    for (auto& line : characters)
      for (char32_t& c : line) c = U'.';
  }

  void Play(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          faults.push_back("escape without CSI");
          return;
        }
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end == bytes.size()) {
          faults.push_back("unfinished CSI");
          return;
        }
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      if (b < 0x20 || b == 0x7F) {
        faults.push_back("control byte " + std::to_string(b));
        ++i;
        continue;
      }
      char32_t c = 0;
      size_t before = i;
      if (!DecodeUtf8(bytes, i, c) || (c >= 0x80 && c < 0xA0)) {
        faults.push_back("bad character at byte " + std::to_string(before));
        continue;
      }
      if (column >= 80 || row >= 25) {
        faults.push_back("character written past the screen");
        continue;
      }
      characters[row][column] = c;
      colours[row][column] = sgr;
      ++column;
    }
  }

  void Csi(const std::string& parameters, char final) {
    if (final == 'H') {
      int r = 1, c = 1;
      std::sscanf(parameters.c_str(), "%d;%d", &r, &c);
      row = r - 1;
      column = c - 1;
    } else if (final == 'm') {
      sgr = parameters;
    } else if (final == 'h' || final == 'l') {
      if (parameters != "?25") faults.push_back("mode " + parameters);
      cursor_visible = final == 'h';
    } else if (final == 'q' && !parameters.empty() && parameters.back() == ' ') {
      cursor_shape = std::atoi(parameters.c_str());
    } else {
      faults.push_back(std::string("CSI ") + parameters + final);
    }
  }
};

ScreenState BlankScreen() {
  ScreenState screen{};
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    screen.cells[i] = 0x20;
    screen.cells[i + 1] = 0x07;
  }
  screen.cursor_start = 0x20;  // hidden
  screen.cursor_end = 0x0F;
  screen.blink_enabled = true;
  screen.display_enabled = true;
  std::memcpy(screen.font, kAdapterFont, sizeof screen.font);
  return screen;
}

void Put(ScreenState& screen, int column, int row, uint8_t character, uint8_t attribute = 0x07) {
  screen.Cell(column, row)[0] = character;
  screen.Cell(column, row)[1] = attribute;
}

// Every code, the control codes and the bytes of escape sequences among them, reaches the
// terminal only as the character its glyph depicts.
TEST(TerminalOutput, EveryCodeGoesOutAsItsGlyph) {
  ScreenState screen = BlankScreen();
  for (int code = 0; code < 256; ++code) Put(screen, code % 80, code / 80, static_cast<uint8_t>(code));
  const std::string hostile = "\x1b]0;titre\x07\x1b[2J\x9b" "31m";
  for (size_t k = 0; k < hostile.size(); ++k) Put(screen, static_cast<int>(k), 10, static_cast<uint8_t>(hostile[k]));

  TerminalPainter painter(false);
  ModelTerminal terminal;
  terminal.Play(painter.Paint(screen));
  EXPECT_TRUE(terminal.faults.empty()) << terminal.faults.front();
  for (int code = 0; code < 256; ++code) {
    char32_t expected = code == 0x00 || code == 0xFF ? U' ' : kCodePage850Glyphs[code];
    EXPECT_EQ(terminal.characters[code / 80][code % 80], expected) << "code " << code;
  }
  EXPECT_EQ(terminal.characters[10][0], U'←');  // 1Bh
  EXPECT_EQ(terminal.characters[10][9], U'•');  // 07h
  EXPECT_EQ(terminal.characters[10][14], U'ø');  // 9Bh, the one-byte CSI
  EXPECT_EQ(terminal.characters[1][47], U'⌂');  // 7Fh
}

// With the program's own font loaded, a cell shows the letter its glyph now draws.
TEST(TerminalOutput, ViewerFontShowsItsLetters) {
  ScreenState screen = BlankScreen();
  screen.user_font = true;
  std::memcpy(screen.font, ViewerFont, sizeof screen.font);
  const uint8_t codes[] = {0xE9, 0x9C, 0xAB, 0xBB, 0xC9, 0xE0, 0xE7, 0x82, 0x41};
  for (size_t k = 0; k < std::size(codes); ++k) Put(screen, static_cast<int>(k), 0, codes[k]);

  TerminalPainter painter(false);
  ModelTerminal terminal;
  terminal.Play(painter.Paint(screen));
  EXPECT_EQ(std::u32string(terminal.characters[0], std::size(codes)), U"éœ«»Éàçé" U"A");
}

TEST(TerminalOutput, ColoursAsTheSixteenAnsiColours) {
  struct Case {
    uint8_t attribute;
    bool blink_enabled;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, true, "0;37;40"},   {0x1F, true, "0;97;44"},  {0x1E, true, "0;93;44"},
      {0x0A, true, "0;92;40"},   {0x4E, true, "0;93;41"},  {0x06, true, "0;33;40"},
      {0x08, true, "0;90;40"},   {0x35, true, "0;35;46"},  {0x7F, false, "0;97;47"},
      {0x80, false, "0;30;100"}, {0x80, true, "0;30;40;5"}, {0xF0, false, "0;30;107"},
      {0xC9, true, "0;94;41;5"},
  };
  for (const Case& c : cases) {
    ScreenState screen = BlankScreen();
    screen.blink_enabled = c.blink_enabled;
    Put(screen, 0, 0, 'x', c.attribute);
    char32_t characters[256];
    GlyphCharacters(screen, characters);
    EXPECT_EQ(ColourParameters(ShownCell(screen, characters, 0, 0)), c.sgr)
        << "attribute " << int{c.attribute} << " blink " << c.blink_enabled;
  }
}

TEST(TerminalOutput, OnlyChangedCellsAreSent) {
  ScreenState screen = BlankScreen();
  TerminalPainter painter(false);
  ModelTerminal terminal;
  terminal.Play(painter.Paint(screen));
  EXPECT_EQ(painter.Paint(screen), "");

  // Cells at the ends of rows, the bottom-right one included: with auto-margin off the next
  // cell must be reached by a move, never by writing on.
  Put(screen, 79, 3, 'a', 0x1F);
  Put(screen, 0, 4, 'b', 0x1F);
  Put(screen, 1, 4, 'c', 0x1F);
  Put(screen, 79, 24, 'z', 0x4E);
  std::string frame = painter.Paint(screen);
  terminal.Play(frame);
  EXPECT_TRUE(terminal.faults.empty()) << terminal.faults.front();
  EXPECT_LT(frame.size(), 60u) << frame;
  EXPECT_EQ(terminal.characters[3][79], U'a');
  EXPECT_EQ(std::u32string(terminal.characters[4], 3), U"bc ");
  EXPECT_EQ(terminal.characters[24][79], U'z');
  EXPECT_EQ(terminal.colours[24][79], "0;93;41");

  // A whole new frame after the terminal lost its content.
  painter.Invalidate();
  ModelTerminal fresh;
  fresh.Play(painter.Paint(screen));
  EXPECT_EQ(fresh.characters[24][79], U'z');
  EXPECT_EQ(fresh.characters[12][40], U' ');

  // The display switched off shows an empty screen.
  screen.display_enabled = false;
  terminal.Play(painter.Paint(screen));
  EXPECT_EQ(terminal.characters[24][79], U' ');
}

TEST(TerminalOutput, CursorFollowsTheCrtController) {
  struct Case {
    uint8_t start, end;
    uint16_t location;
    bool visible;
    int shape;  // DECSCUSR: 1 block, 3 underline
  };
  const Case cases[] = {
      {0x0E, 0x0F, 85, true, 3},    {0x0D, 0x0E, 0, true, 3},    {0x00, 0x0F, 1999, true, 1},
      {0x32, 0x0F, 85, false, 0},   {0x0E, 0x0F, 2000, false, 0}, {0x0F, 0x0E, 85, false, 0},
  };
  for (const Case& c : cases) {
    ScreenState screen = BlankScreen();
    screen.cursor_start = c.start;
    screen.cursor_end = c.end;
    screen.cursor_location = c.location;
    TerminalPainter painter(true);
    ModelTerminal terminal;
    terminal.Play(painter.Paint(screen));
    SCOPED_TRACE(testing::Message() << "start " << int{c.start} << " end " << int{c.end}
                                    << " location " << c.location);
    EXPECT_EQ(terminal.cursor_visible, c.visible);
    if (c.visible) {
      EXPECT_EQ(terminal.row * 80 + terminal.column, c.location);
      EXPECT_EQ(terminal.cursor_shape, c.shape);
    }
  }

  // Moving the cursor alone sends only the move.
  ScreenState screen = BlankScreen();
  screen.cursor_start = 0x0E;
  TerminalPainter painter(true);
  painter.Paint(screen);
  screen.cursor_location = 3 * 80 + 7;
  EXPECT_EQ(painter.Paint(screen), "\x1b[4;8H");

  // A terminal given back in between (a suspend) showed the cursor in its own shape: once its
  // content is unknown, the next frame sets the shape again.
  ModelTerminal given_back;
  given_back.Play(painter.Paint(screen));
  given_back.Play("\x1b[0 q");
  painter.Invalidate();
  given_back.Play(painter.Paint(screen));
  EXPECT_EQ(given_back.cursor_shape, 3);
  EXPECT_TRUE(given_back.cursor_visible);
}

TEST(TerminalOutput, SmallTerminalNoticeFitsTheWidth) {
  for (int columns : {20, 40, 79}) {
    std::vector<std::string> lines = SmallTerminalNotice(columns, 24);
    std::string all;
    for (const std::string& line : lines) {
      size_t characters = 0;
      for (unsigned char b : line) characters += (b & 0xC0) != 0x80;
      EXPECT_LE(characters, static_cast<size_t>(columns)) << line;
      all += line + " ";
    }
    EXPECT_NE(all.find("80 colonnes sur 25 lignes"), std::string::npos) << all;
    EXPECT_NE(all.find("(actuellement " + std::to_string(columns) + " sur 24)"), std::string::npos) << all;
  }
  EXPECT_EQ(SmallTerminalNotice(20, 2).size(), 2u);
}

}  // namespace
