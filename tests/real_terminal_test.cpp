// The program in real terminal emulators on a virtual X display (Xvfb): started at 80x25 on a
// sample, keys sent with xdotool, the window's pixels taken with xwd and compared cell by cell
// with the screenshot tool's picture of the same screen. With 24-bit colour every cell's
// background, and the foreground of its glyph, are the VGA's own values exactly. The fonts
// differ, so cells are compared by their colours, not their glyphs' pixels. Skipped where the
// X programs or the emulator are not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "temp_drive.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

bool Have(const std::string& program) {
  return Shell("command -v " + Quote(program) + " >/dev/null 2>&1 && echo y") == "y\n";
}

// An RGB picture, from what ImageMagick reads, through its PPM form.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  uint32_t At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 | static_cast<uint8_t>(rgb[at + 2]);
  }
};

// The picture `command` writes in `format` (png, xwd).
Picture ReadPicture(const std::string& command, const std::string& format) {
  std::string ppm = Shell(command + " | convert " + format + ":- -depth 8 ppm:- 2>/dev/null");
  // The header's four fields (P6, width, height, 255), comments between them skipped, then one
  // blank and the pixels.
  std::string fields[4];
  size_t at = 0;
  for (std::string& field : fields) {
    while (at < ppm.size() && (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#')) {
      if (ppm[at] == '#') at = ppm.find('\n', at);
      if (at == std::string::npos) return Picture();
      ++at;
    }
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) field += ppm[at++];
  }
  Picture picture;
  if (fields[0] != "P6" || fields[3] != "255") return Picture();
  picture.width = std::atoi(fields[1].c_str());
  picture.height = std::atoi(fields[2].c_str());
  picture.rgb = ppm.substr(std::min(at + 1, ppm.size()));
  if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) return Picture();
  return picture;
}

// How many pixels of each colour a cell holds: the cell at (column, row) of a grid of 80x25
// cells centred in the picture (terminals add a little padding).
std::map<uint32_t, int> CellColours(const Picture& picture, int column, int row) {
  const int cell_width = picture.width / 80, cell_height = picture.height / 25;
  const int x0 = (picture.width - 80 * cell_width) / 2, y0 = (picture.height - 25 * cell_height) / 2;
  std::map<uint32_t, int> counts;
  for (int y = 0; y < cell_height; ++y)
    for (int x = 0; x < cell_width; ++x) ++counts[picture.At(x0 + column * cell_width + x, y0 + row * cell_height + y)];
  return counts;
}

uint32_t Dominant(const std::map<uint32_t, int>& counts) {
  uint32_t colour = 0;
  int most = -1;
  for (auto [c, n] : counts)
    if (n > most) most = n, colour = c;
  return colour;
}

int Distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

// Where the terminal's picture does not show the screenshot's colours. Per cell: a background
// that covers most of the screenshot's cell is the terminal cell's commonest colour; a glyph's
// foreground is the colour nearest to the terminal cell's pixel farthest from its background
// (fonts with grey edges blend the two). Per row: each foreground is there exactly.
std::vector<std::string> ExactColours(const Picture& expected, const Picture& shown) {
  std::vector<std::string> faults;
  if (shown.width < 80 || shown.height < 25) return {"no picture of the terminal"};
  char fault[128];
  for (int row = 0; row < 25; ++row) {
    std::map<uint32_t, bool> row_foregrounds;  // each foreground of the row: seen exactly
    for (int column = 0; column < 80; ++column) {
      const std::map<uint32_t, int> want = CellColours(expected, column, row);
      const std::map<uint32_t, int> got = CellColours(shown, column, row);
      const uint32_t background = Dominant(want), shown_background = Dominant(got);
      if (want.at(background) >= 8 * 16 * 6 / 10 && shown_background != background) {
        std::snprintf(fault, sizeof fault, "cell %d,%d: background %06x, shown %06x", column, row, background,
                      shown_background);
        faults.push_back(fault);
      }
      for (auto [foreground, pixels] : want) {
        if (foreground == background || pixels < 12) continue;
        uint32_t farthest = shown_background;
        for (auto [colour, n] : got)
          if (Distance(colour, shown_background) > Distance(farthest, shown_background)) farthest = colour;
        if (Distance(farthest, foreground) > Distance(farthest, background) || Distance(farthest, foreground) > 120) {
          std::snprintf(fault, sizeof fault, "cell %d,%d: foreground %06x, shown %06x", column, row, foreground,
                        farthest);
          faults.push_back(fault);
        }
        row_foregrounds[foreground] = row_foregrounds[foreground] || got.count(foreground) > 0;
      }
    }
    for (auto [foreground, seen] : row_foregrounds)
      if (!seen) {
        std::snprintf(fault, sizeof fault, "row %d: foreground %06x nowhere exactly", row, foreground);
        faults.push_back(fault);
      }
  }
  return faults;
}

double Luminance(uint32_t colour) {
  double sum = 0;
  for (auto [shift, weight] : {std::pair{16, 0.2126}, std::pair{8, 0.7152}, std::pair{0, 0.0722}}) {
    const double v = ((colour >> shift) & 0xFF) / 255.0;
    sum += weight * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// With the terminal's own few colours, or none: blanks side by side whose backgrounds differ
// on the PC look different (their commonest colour, or the colours they hold: an underline),
// and each glyph stands out from its cell's background (a contrast of 1.7 at least, where the
// terminals' own light grey under white measured 1.24 to 1.40).
std::vector<std::string> FewColoursKeptApart(const Picture& expected, const Picture& shown) {
  std::vector<std::string> faults;
  if (shown.width < 80 || shown.height < 25) return {"no picture of the terminal"};
  struct Look {
    uint32_t background;
    std::map<uint32_t, int> colours;
    bool glyph;
  };
  auto look = [](const Picture& picture, int column, int row) {
    Look l{0, CellColours(picture, column, row), false};
    l.background = Dominant(l.colours);
    for (auto [colour, n] : l.colours) l.glyph = l.glyph || (colour != l.background && n >= 3);
    return l;
  };
  char fault[128];
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      const Look want = look(expected, column, row), got = look(shown, column, row);
      if (want.glyph) {
        uint32_t farthest = got.background;
        for (auto [colour, n] : got.colours)
          if (Contrast(colour, got.background) > Contrast(farthest, got.background)) farthest = colour;
        if (Contrast(farthest, got.background) < 1.7) {
          std::snprintf(fault, sizeof fault, "cell %d,%d: glyph %06x on %06x", column, row, farthest, got.background);
          faults.push_back(fault);
        }
        continue;
      }
      for (auto [c, r] : {std::pair{column + 1, row}, std::pair{column, row + 1}}) {
        if (c >= 80 || r >= 25) continue;
        const Look want_next = look(expected, c, r), got_next = look(shown, c, r);
        if (want_next.glyph || want_next.background == want.background) continue;
        auto keys = [](const Look& l) {
          std::vector<uint32_t> k;
          for (auto [colour, n] : l.colours)
            if (n >= 3) k.push_back(colour);
          return k;
        };
        if (got.background == got_next.background && keys(got) == keys(got_next)) {
          std::snprintf(fault, sizeof fault, "blanks %d,%d and %d,%d look alike", column, row, c, r);
          faults.push_back(fault);
        }
      }
    }
  return faults;
}

// A virtual X display of its own, and the programs started on it, ended with it.
class Display {
 public:
  explicit Display(const fs::path& directory) : directory_(directory) {
    const fs::path number = directory / "display";
    pids_.push_back(Start("Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>" + Quote(number.string())));
    for (int k = 0; k < 300 && name_.empty(); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ifstream in(number);
      std::string n;
      if (in >> n) name_ = ":" + n;
    }
  }
  ~Display() {
    for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) kill(-*pid, SIGKILL);
  }
  const std::string& name() const { return name_; }

  // Starts `command` in a process group of its own on this display.
  int Start(const std::string& command) {
    const std::string log = (directory_ / ("started-" + std::to_string(pids_.size()) + ".log")).string();
    const std::string pid = Shell("DISPLAY=" + name_ + " setsid sh -c " + Quote(command) + " >" + Quote(log) +
                                  " 2>&1 < /dev/null & echo $!");
    const int started = std::atoi(pid.c_str());
    if (started > 0) pids_.push_back(started);
    return started;
  }
  // An X command run to its end on this display, at most `seconds`.
  std::string Run(const std::string& command, int seconds = 20) {
    return Shell("DISPLAY=" + name_ + " timeout " + std::to_string(seconds) + " " + command + " 2>/dev/null");
  }

 private:
  fs::path directory_;
  std::string name_;
  std::vector<int> pids_;
};

// Faults of a terminal's picture against the screenshot's.
using Check = std::vector<std::string> (*)(const Picture& expected, const Picture& shown);

struct Emulator {
  const char* name;
  std::vector<std::string> programs;  // what must be installed
  std::string window_class;
  std::string command;  // starts the emulator running $PROGRAM LISEZMOI.TXT in the samples
};

// The screens compared: the first page, the middle (the position bar beside its filler), the
// end (the bar whole, the status text white on light grey).
void ExpectTheScreensOfTheScreenshotTool(const Emulator& emulator, Check check) {
#ifndef FEUILLOIR_SCREENSHOT
  GTEST_SKIP() << "the screenshot tool is not built (FEUILLOIR_TOOLS)";
#define FEUILLOIR_SCREENSHOT ""
#endif
  for (const std::string& program : emulator.programs)
    if (!Have(program)) GTEST_SKIP() << program << " is not installed";
  TempDir dir;
  const fs::path samples = fs::path(FEUILLOIR_SOURCE_DIR) / "samples";
  struct Step {
    const char* key;  // X key name sent, none for the first screen
    std::string screenshot_keys;
  };
  const Step steps[] = {{nullptr, ""}, {"Next", "--key PageDown"}, {"End", "--key PageDown --key End"}};

  Display display(dir.path());
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::string command = emulator.command;
  for (size_t at; (at = command.find("$PROGRAM")) != std::string::npos;)
    command.replace(at, 8, Quote(FEUILLOIR_BINARY));
  // The colours as the terminal asks for them, whatever the one running the tests prefers.
  display.Start("cd " + Quote(samples.string()) + " && unset FEUILLOIR_COULEURS && XDG_CONFIG_HOME=" +
                Quote(dir.path().string()) + " " + command);
  std::string windows = display.Run("xdotool search --sync --onlyvisible --class " + emulator.window_class, 60);
  ASSERT_FALSE(windows.empty()) << emulator.name << " showed no window";
  windows.pop_back();
  const std::string window = windows.substr(windows.rfind('\n') + 1);
  display.Run("xdotool windowfocus --sync " + window);

  for (const Step& step : steps) {
    SCOPED_TRACE(step.key != nullptr ? step.key : "first screen");
    const std::string prefix = (dir.path() / "attendu").string();
    ASSERT_EQ(Shell("cd " + Quote(samples.string()) + " && " + Quote(FEUILLOIR_SCREENSHOT) + " " + Quote(prefix) +
                    " " + step.screenshot_keys + " -- LISEZMOI.TXT >/dev/null && echo ok"),
              "ok\n");
    const Picture expected = ReadPicture("cat " + Quote(prefix + ".png"), "png");
    ASSERT_EQ(expected.width, 640);
    if (step.key != nullptr) display.Run(std::string("xdotool key ") + step.key);
    // The terminal draws when it will: its picture is taken until it matches, for a while.
    std::vector<std::string> faults;
    Picture shown;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
      shown = ReadPicture("DISPLAY=" + display.name() + " timeout 10 xwd -silent -id " + window, "xwd");
      faults = check(expected, shown);
      if (faults.empty()) break;
    }
    std::string listed;
    for (size_t k = 0; k < faults.size() && k < 12; ++k) listed += faults[k] + "\n";
    EXPECT_TRUE(faults.empty()) << emulator.name << " (" << shown.width << "x" << shown.height << "): "
                                << faults.size() << " cells differ\n" << listed;
  }
}

// xterm's entry for 24-bit colour names it in terminfo (RGB), with COLORTERM unset.
TEST(RealTerminal, XtermShowsTheVgaColoursCellByCell) {
  ExpectTheScreensOfTheScreenshotTool(
      {"xterm", {"Xvfb", "xterm", "xdotool", "xwd", "convert"}, "xterm",
       "exec xterm -b 0 -geometry 80x25+0+0 -fn fixed -e env -u COLORTERM TERM=xterm-direct $PROGRAM LISEZMOI.TXT"},
      ExactColours);
}

// xterm's own entry has eight colours, vt100's none.
TEST(RealTerminal, XtermOfEightColoursOrNoneKeepsTheScreensApart) {
  for (const char* entry : {"xterm", "vt100"}) {
    SCOPED_TRACE(entry);
    ExpectTheScreensOfTheScreenshotTool(
        {"xterm", {"Xvfb", "xterm", "xdotool", "xwd", "convert"}, "xterm",
         std::string("exec xterm -b 0 -geometry 80x25+0+0 -fn fixed -e env -u COLORTERM TERM=") + entry +
             " $PROGRAM LISEZMOI.TXT"},
        FewColoursKeptApart);
  }
}

// VTE says so in COLORTERM (truecolor), its entry xterm-256color.
TEST(RealTerminal, XfceTerminalOnVteShowsTheVgaColoursCellByCell) {
  ExpectTheScreensOfTheScreenshotTool(
      {"xfce4-terminal", {"Xvfb", "xfce4-terminal", "dbus-run-session", "xdotool", "xwd", "convert"}, "xfce4-terminal",
       "exec dbus-run-session -- xfce4-terminal --disable-server --geometry 80x25+0+0 --hide-menubar "
       "--hide-toolbar --hide-scrollbar -x $PROGRAM LISEZMOI.TXT"},
      ExactColours);
}

}  // namespace
