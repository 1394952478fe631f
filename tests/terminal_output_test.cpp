// The PC's screen as a terminal shows it: glyph characters, colours, cursor, drawing by
// differences. The painter's bytes are played on a small model of a terminal that knows only
// what the painter may send (cursor moves, colours, cursor visibility and shape); any other
// control byte, or a character written past the last column, is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_font.h"
#include "code_page_850.h"
#include "font/western_font.h"
#include "terminal_host.h"
#include "machine_run.h"
#include "screen_colours.h"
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

// The SGR parameters of one cell of the attribute.
std::string SgrOf(uint8_t attribute, bool blink_enabled, ColourMode mode) {
  ScreenState screen = BlankScreen();
  screen.blink_enabled = blink_enabled;
  Put(screen, 0, 0, 'x', attribute);
  char32_t characters[256];
  GlyphCharacters(screen, characters);
  return ColourParameters(ShownCell(screen, characters, 0, 0), mode);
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

TEST(TerminalOutput, ColoursInEveryMode) {
  using enum ColourMode;
  struct Case {
    uint8_t attribute;
    bool blink_enabled;
    ColourMode mode;
    const char* sgr;
  };
  const Case cases[] = {
      {0x1E, true, kDirect, "0;38;2;255;255;85;48;2;0;0;170"},
      {0x06, true, kDirect, "0;38;2;170;85;0;48;2;0;0;0"},
      {0x80, false, kDirect, "0;38;2;0;0;0;48;2;85;85;85"},
      {0x1E, true, kCube, "0;38;5;227;48;5;19"},
      {0x7F, false, kCube, "0;38;5;231;48;5;248"},
      {0x80, false, kCube, "0;38;5;16;48;5;240"},
      {0x07, true, kSixteen, "0;37;40"},   {0x1F, true, kSixteen, "0;97;44"},
      {0x1E, true, kSixteen, "0;93;44"},   {0x06, true, kSixteen, "0;33;40"},
      {0x08, true, kSixteen, "0;90;40"},   {0x35, true, kSixteen, "0;35;46"},
      {0x7F, false, kSixteen, "0;30;47"},  {0x80, false, kSixteen, "0;30;100"},
      {0x80, true, kSixteen, "0;30;40;5"}, {0xF0, false, kSixteen, "0;30;107"},
      {0xC9, true, kSixteen, "0;94;41;5"},
      // Eight: the foreground changes where its base is the background.
      {0x07, true, kEight, "0;37;40"},     {0x1F, true, kEight, "0;1;37;44"},
      {0x7F, false, kEight, "0;30;47"},    {0x80, false, kEight, "0;37;40"},
      {0x08, true, kEight, "0;37;40"},     {0x80, true, kEight, "0;30;40;5"},
      {0x2E, false, kEight, "0;1;33;42"},  {0x9F, false, kEight, "0;1;37;44"},
      {0x91, false, kEight, "0;37;44"},    {0xA2, false, kEight, "0;30;42"},
      // None.
      {0x07, true, kMonochrome, "0"},      {0x1F, true, kMonochrome, "0;1"},
      {0x70, true, kMonochrome, "0;7"},    {0x7F, false, kMonochrome, "0;1;7"},
      {0x80, false, kMonochrome, "0;4"},   {0x2E, false, kMonochrome, "0;1;7"},
      {0x8F, true, kMonochrome, "0;1;5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SgrOf(c.attribute, c.blink_enabled, c.mode), c.sgr)
        << "attribute " << int{c.attribute} << " blink " << c.blink_enabled << " mode " << int(c.mode);
}

// The 256-colour palette holds each VGA colour within a few units, away from the sixteen
// entries that themes redefine.
TEST(TerminalOutput, TheCubeHoldsEveryVgaColour) {
  EXPECT_EQ(PaletteEntry(19).blue, 175);
  EXPECT_EQ(PaletteEntry(130).green, 95);
  EXPECT_EQ(PaletteEntry(248).red, 168);
  for (int colour = 0; colour < 16; ++colour) {
    const int index = CubeIndexOf(colour);
    ASSERT_GE(index, 16);
    const VgaColour got = PaletteEntry(index), want = kVgaPalette[colour];
    EXPECT_LE(std::abs(got.red - want.red) + std::abs(got.green - want.green) + std::abs(got.blue - want.blue), 30)
        << "colour " << colour << " as entry " << index;
  }
}

TEST(TerminalOutput, ColourModeFromTheSettingTheEnvironmentAndTerminfo) {
  using enum ColourMode;
  struct Case {
    const char* setting;
    const char* colorterm;
    int colours;
    bool direct;
    ColourMode mode;
  };
  const Case cases[] = {
      {nullptr, nullptr, 256, false, kCube},         {nullptr, "truecolor", 256, false, kDirect},
      {nullptr, "24bit", 16, false, kDirect},        {nullptr, nullptr, 0x1000000, true, kDirect},
      {nullptr, nullptr, 16, false, kSixteen},       {nullptr, nullptr, 8, false, kEight},
      {nullptr, "truecolor", 8, false, kEight},      {nullptr, "truecolor", -1, false, kMonochrome},
      {nullptr, nullptr, -1, false, kMonochrome},    {nullptr, "yes", 256, false, kCube},
      {"terminal", "truecolor", 256, true, kSixteen}, {"terminal", nullptr, 8, false, kEight},
      {"terminal", nullptr, -1, false, kMonochrome}, {"24bit", nullptr, 8, false, kDirect},
      {"256", "truecolor", 16, false, kCube},        {"16", nullptr, 256, false, kSixteen},
      {"8", nullptr, 256, false, kEight},            {"mono", "truecolor", 256, true, kMonochrome},
      {"n'importe", nullptr, 256, false, kCube},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseColourMode(c.setting, c.colorterm, c.colours, c.direct), c.mode)
        << (c.setting ? c.setting : "-") << " " << (c.colorterm ? c.colorterm : "-") << " " << c.colours;
}

bool LightBackground(int colour) {
  const VgaColour& c = kVgaPalette[colour];
  return 299 * c.red + 587 * c.green + 114 * c.blue > 90 * 1000;
}

// How the model terminal shows a cell, from its SGR parameters.
struct Look {
  int foreground = 7, background = 0;  // ANSI 0-7
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Look&) const = default;
};

Look LookOf(const std::string& sgr, ColourMode mode) {
  Look look;
  std::stringstream parameters(sgr);
  for (std::string item; std::getline(parameters, item, ';');) {
    const int v = std::stoi(item);
    if (v == 1) look.bold = true;
    else if (v == 4) look.underline = true;
    else if (v == 5) look.blink = true;
    else if (v == 7) look.reverse = true;
    else if (v >= 30 && v <= 37 && mode == ColourMode::kEight) look.foreground = v - 30;
    else if (v >= 40 && v <= 47 && mode == ColourMode::kEight) look.background = v - 40;
    else EXPECT_EQ(v, 0) << "parameter " << v << " in " << sgr;
  }
  return look;
}

// Every pair of different attributes that the program's screens put side by side (across or
// down), with blinking as each screen has it: the input screen, the window view, the scroll
// view at its start, in the middle (the position bar beside the filler), at its end.
std::set<std::tuple<bool, int, int>> NeighbourAttributes() {
  std::set<std::tuple<bool, int, int>> pairs;
  auto collect = [&](std::vector<std::string> arguments, const Script& script) {
    MachineSettings settings;
    settings.current_directory = FEUILLOIR_SOURCE_DIR "/samples";
    settings.drives = {{'C', settings.current_directory}};
    settings.arguments = arguments;
    HeadlessRun run = RunHeadless(settings, script);
    for (const ScreenState& screen : run.frames) {
      if (!screen.display_enabled) continue;
      for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column) {
          const int here = screen.Cell(column, row)[1];
          for (auto [c, r] : {std::pair{column + 1, row}, std::pair{column, row + 1}}) {
            if (c >= kScreenColumns || r >= kScreenRows) continue;
            const int there = screen.Cell(c, r)[1];
            if (there != here) pairs.insert({screen.blink_enabled, std::min(here, there), std::max(here, there)});
          }
        }
    }
  };
  collect({}, Script().Text("x"));
  collect({"LETTRE.TXT"}, Script());
  collect({"LISEZMOI.TXT"}, Script().Keys("PageDown", "PageDown", "End"));
  return pairs;
}

// With eight colours or none, over all 256 attributes, blinking on and off, blanks included:
// only the parameters such a terminal knows; every character the PC shows stays readable
// without bold (its colour apart from its background's); and what the program's screens put
// side by side stays apart.
TEST(TerminalOutput, FewColoursKeepWhatThePcTellsApart) {
  const std::set<std::tuple<bool, int, int>> neighbours = NeighbourAttributes();
  ASSERT_TRUE(neighbours.count({false, 0x7F, 0x80})) << "the position bar beside its filler";
  ASSERT_TRUE(neighbours.count({false, 0x1B, 0x2E})) << "a highlighted paragraph";
  for (ColourMode mode : {ColourMode::kEight, ColourMode::kMonochrome}) {
    for (bool blink_enabled : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " blinking " << blink_enabled);
      ScreenState screen = BlankScreen();
      screen.blink_enabled = blink_enabled;
      for (int attribute = 0; attribute < 256; ++attribute) {
        Put(screen, attribute % 80, attribute / 80, 'x', static_cast<uint8_t>(attribute));
        Put(screen, attribute % 80, 4 + attribute / 80, ' ', static_cast<uint8_t>(attribute));
      }
      TerminalPainter painter(false, mode);
      ModelTerminal terminal;
      terminal.Play(painter.Paint(screen));
      ASSERT_TRUE(terminal.faults.empty()) << terminal.faults.front();
      auto look = [&](int attribute, bool blank) {
        return LookOf(terminal.colours[(blank ? 4 : 0) + attribute / 80][attribute % 80], mode);
      };
      for (int attribute = 0; attribute < 256; ++attribute) {
        const ShownColours pc = ShowAttribute(static_cast<uint8_t>(attribute), blink_enabled, true);
        const char32_t shown = terminal.characters[attribute / 80][attribute % 80];
        EXPECT_EQ(shown, pc.foreground != pc.background ? U'x' : U' ') << "attribute " << attribute;
        if (mode == ColourMode::kEight && pc.foreground != pc.background) {
          EXPECT_NE(look(attribute, false).foreground, look(attribute, false).background) << "attribute " << attribute;
        }
      }
      for (auto [blinking, a, b] : neighbours) {
        if (blinking != blink_enabled) continue;
        const ShownColours pa = ShowAttribute(static_cast<uint8_t>(a), blinking, true);
        const ShownColours pb = ShowAttribute(static_cast<uint8_t>(b), blinking, true);
        // Monochrome has bold for every bright foreground: the marks of first and cut lines
        // (yellow and white on green), the prompt and the input field (white on black and
        // yellow on blue) keep their glyphs and rows apart there, not their looks.
        const bool bright_pair = mode == ColourMode::kMonochrome && pa.foreground >= 8 && pb.foreground >= 8 &&
                                 LightBackground(pa.background) == LightBackground(pb.background);
        if ((pa.foreground != pb.foreground || pa.background != pb.background) && !bright_pair) {
          EXPECT_NE(look(a, false), look(b, false)) << std::hex << "attributes " << a << " and " << b;
        }
        // Blanks show their background alone: in monochrome, plain, underlined or reversed,
        // so that black and blue, both dark, are one look there.
        const bool dark_pair = mode == ColourMode::kMonochrome && pa.background < 2 && pb.background < 2;
        if (pa.background != pb.background && !dark_pair) {
          Look la = look(a, true), lb = look(b, true);
          EXPECT_FALSE(la.background == lb.background && la.reverse == lb.reverse && la.underline == lb.underline)
              << std::hex << "blanks of " << a << " and " << b;
        }
      }
    }
  }
}

// The display switched off shows the PC's black screen: no glyph, no cursor.
TEST(TerminalOutput, TheDisplayOffIsBlack) {
  ScreenState screen = BlankScreen();
  Put(screen, 3, 3, 'A', 0x4E);
  screen.cursor_start = 0x0E;
  screen.display_enabled = false;
  ShownCursor cursor;
  EXPECT_FALSE(ShowCursor(screen, cursor));
  ModelTerminal terminal;
  terminal.Play(TerminalPainter(true, ColourMode::kDirect).Paint(screen));
  EXPECT_EQ(terminal.characters[3][3], U' ');
  EXPECT_EQ(terminal.colours[3][3], "0;38;2;0;0;0;48;2;0;0;0");
  EXPECT_FALSE(terminal.cursor_visible);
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
