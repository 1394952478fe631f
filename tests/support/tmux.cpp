#include "tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "screen_colours.h"
#include "terminal_output.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiOfVga(int colour) { return kAnsiOfVga[colour & 7] + (colour & 8); }

// The 256-colour entries and 24-bit values the host sends for the VGA's colours, as the ANSI
// colour of the same VGA colour; anything else as -2, which matches no colour.
int AnsiOfPaletteEntry(int entry) {
  if (entry < 16) return entry;
  for (int colour = 0; colour < 16; ++colour)
    if (CubeIndexOf(colour) == entry) return AnsiOfVga(colour);
  return -2;
}

int AnsiOfRgb(int red, int green, int blue) {
  for (int colour = 0; colour < 16; ++colour) {
    const VgaColour& c = kVgaPalette[colour];
    if (c.red == red && c.green == green && c.blue == blue) return AnsiOfVga(colour);
  }
  return -2;
}

}  // namespace

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

bool HaveTmux() {
  int status = 0;
  Shell("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

std::string Pane::Row(int row) const {
  std::string text;
  if (row < 0 || row >= static_cast<int>(rows.size())) return text;
  for (const PaneCell& cell : rows[row]) text += cell.character;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Pane::Text() const {
  std::string text;
  for (size_t r = 0; r < rows.size(); ++r) text += "|" + Row(static_cast<int>(r)) + "\n";
  return text;
}

const PaneCell& Pane::At(int column, int row) const {
  static const PaneCell kNone;
  if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 ||
      column >= static_cast<int>(rows[row].size()))
    return kNone;
  return rows[row][column];
}

int Pane::ColumnOf(int row, const std::string& text) const {
  if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
  for (size_t start = 0; start < rows[row].size(); ++start) {
    std::string joined;
    for (size_t c = start; c < rows[row].size() && joined.size() < text.size(); ++c) joined += rows[row][c].character;
    if (joined == text) return static_cast<int>(start);
  }
  return -1;
}

int Pane::RowOf(const std::string& text) const {
  for (size_t r = 0; r < rows.size(); ++r)
    if (Row(static_cast<int>(r)).find(text) != std::string::npos) return static_cast<int>(r);
  return -1;
}

std::pair<int, int> AnsiColours(uint8_t attribute) {
  return {AnsiOfVga(attribute & 0x0F), AnsiOfVga(attribute >> 4)};
}

::testing::AssertionResult CellsHaveAttribute(const Pane& pane, int column, int row, int length,
                                              uint8_t attribute) {
  auto [foreground, background] = AnsiColours(attribute);
  for (int c = column; c < column + length; ++c) {
    const PaneCell& cell = pane.At(c, row);
    // Black on black may come back as the terminal's defaults.
    bool black_default = foreground == 0 && background == 0 && cell.foreground <= 0 && cell.background <= 0;
    if (!black_default && (cell.foreground != foreground || cell.background != background)) {
      return ::testing::AssertionFailure()
             << "cell (" << c << ", " << row << ") shows colours " << cell.foreground << " on "
             << cell.background << ", expected " << foreground << " on " << background << "\n"
             << pane.Text();
    }
  }
  return ::testing::AssertionSuccess();
}


Pane ParseCapture(const std::string& capture) {
  Pane pane;
  std::istringstream lines(capture);
  std::string line;
  int foreground = -1, background = -1;  // tmux carries colours over from one line to the next
  bool bold = false;
  while (std::getline(lines, line)) {
    std::vector<PaneCell> row;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::vector<int> p;
          std::stringstream parameters(line.substr(i + 2, end - i - 2));
          std::string item;
          while (std::getline(parameters, item, ';')) p.push_back(item.empty() ? 0 : std::stoi(item));
          if (p.empty()) p.push_back(0);
          for (size_t k = 0; k < p.size(); ++k) {
            int v = p[k];
            if (v == 0) {
              foreground = background = -1;
              bold = false;
            } else if (v == 1 || v == 22) {
              bold = v == 1;
            } else if (v >= 30 && v <= 37) {
              foreground = v - 30;
            } else if (v >= 90 && v <= 97) {
              foreground = v - 90 + 8;
            } else if (v == 39) {
              foreground = -1;
            } else if (v >= 40 && v <= 47) {
              background = v - 40;
            } else if (v >= 100 && v <= 107) {
              background = v - 100 + 8;
            } else if (v == 49) {
              background = -1;
            } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
              (v == 38 ? foreground : background) = AnsiOfPaletteEntry(p[k + 2]);
              k += 2;
            } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
              (v == 38 ? foreground : background) = AnsiOfRgb(p[k + 2], p[k + 3], p[k + 4]);
              k += 4;
            }
          }
        }
        i = end + 1;
        continue;
      }
      size_t length = 1;
      unsigned char lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      row.push_back({line.substr(i, length), foreground, background, bold});
      i += length;
    }
    pane.rows.push_back(row);
  }
  return pane;
}

Tmux::Tmux(const std::string& command, int columns, int rows, const std::string& terminal) {
  static int serial = 0;
  server_ = "feuilloir-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  config_ = fs::temp_directory_path() / (server_ + ".conf");
  std::ofstream(config_) << "set -g status off\nset -g default-terminal " << terminal
                         << "\nset -g remain-on-exit on\nset -g history-limit 100\n";
  Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
      Quote("exec sh -c " + Quote(command)));
}

Tmux::~Tmux() {
  Run("kill-server");
  std::error_code ignored;
  fs::remove(config_, ignored);
}

std::string Tmux::Run(const std::string& arguments) {
  return Shell("tmux -L " + server_ + " -f " + Quote(config_.string()) + " " + arguments + " 2>&1");
}

std::string Tmux::Format(const std::string& format) {
  std::string value = Run("display-message -p " + Quote(format));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

void Tmux::Keys(const std::string& keys) { Run("send-keys " + keys); }

void Tmux::Bytes(const std::string& bytes) {
  std::string hex;
  char two[4];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, " %02x", b);
    hex += two;
  }
  Run("send-keys -H" + hex);
}

Pane Tmux::Capture() { return ParseCapture(Run("capture-pane -p -e -N")); }

void Tmux::RecordOutput(const fs::path& path) { Run("pipe-pane -O " + Quote("cat > " + Quote(path.string()))); }

Pane Tmux::WaitFor(const std::function<bool(const Pane&)>& ready, bool* met) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Pane pane;
  while (true) {
    pane = Capture();
    if (ready(pane)) {
      if (met) *met = true;
      return pane;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  if (met) *met = false;
  return pane;
}

Pane Tmux::WaitForText(const std::string& text) {
  bool met = false;
  Pane pane = WaitFor([&](const Pane& p) { return p.RowOf(text) >= 0; }, &met);
  EXPECT_TRUE(met) << "never shown: " << text << "\n" << pane.Text();
  return pane;
}
