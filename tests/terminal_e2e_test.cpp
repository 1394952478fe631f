// Feuilloir in a real terminal, used as a person uses it: the feuilloir executable of this
// build runs in a pane of exactly 80x25 on a private tmux server, keys and mouse reports go in
// with send-keys, and the pane's characters and colours come back with capture-pane. A shell
// around the program prints its exit status on the prompt's row and records the terminal modes
// before and after, so the tests also see what is left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code_page_850.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
std::string Shell(const std::string& command, int* status = nullptr) {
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

// One cell of the pane: its character (UTF-8) and its ANSI colours (0-15; -1 the default).
struct PaneCell {
  std::string character = " ";
  int foreground = -1;
  int background = -1;
};

struct Pane {
  std::vector<std::vector<PaneCell>> rows;

  std::string Row(int row) const {
    std::string text;
    if (row < 0 || row >= static_cast<int>(rows.size())) return text;
    for (const PaneCell& cell : rows[row]) text += cell.character;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string Text() const {
    std::string text;
    for (size_t r = 0; r < rows.size(); ++r) text += "|" + Row(static_cast<int>(r)) + "\n";
    return text;
  }
  const PaneCell& At(int column, int row) const {
    static const PaneCell kNone;
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 ||
        column >= static_cast<int>(rows[row].size()))
      return kNone;
    return rows[row][column];
  }
  // The column (in cells) where `text` starts on `row`, or -1.
  int ColumnOf(int row, const std::string& text) const {
    if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
    for (size_t start = 0; start < rows[row].size(); ++start) {
      std::string joined;
      for (size_t c = start; c < rows[row].size() && joined.size() < text.size(); ++c) joined += rows[row][c].character;
      if (joined == text) return static_cast<int>(start);
    }
    return -1;
  }
  int RowOf(const std::string& text) const {
    for (size_t r = 0; r < rows.size(); ++r)
      if (Row(static_cast<int>(r)).find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
  }
};

// The ANSI colours a VGA attribute must show as, with blinking off (bit 7: bright background).
std::pair<int, int> AnsiColours(uint8_t attribute) {
  static const int kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int foreground = kAnsiOfVga[attribute & 7] + (attribute & 0x08 ? 8 : 0);
  int background = kAnsiOfVga[(attribute >> 4) & 7] + (attribute & 0x80 ? 8 : 0);
  return {foreground, background};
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
            if (v == 0) foreground = background = -1;
            else if (v >= 30 && v <= 37) foreground = v - 30;
            else if (v >= 90 && v <= 97) foreground = v - 90 + 8;
            else if (v == 39) foreground = -1;
            else if (v >= 40 && v <= 47) background = v - 40;
            else if (v >= 100 && v <= 107) background = v - 100 + 8;
            else if (v == 49) background = -1;
            else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
              (v == 38 ? foreground : background) = p[k + 2];
              k += 2;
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
      row.push_back({line.substr(i, length), foreground, background});
      i += length;
    }
    pane.rows.push_back(row);
  }
  return pane;
}

// A private tmux server with one pane of the given size running `command` under sh.
class Tmux {
 public:
  Tmux(const std::string& command, int columns = 80, int rows = 25,
       const std::string& terminal = "tmux-256color") {
    static int serial = 0;
    server_ = "feuilloir-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    config_ = fs::temp_directory_path() / (server_ + ".conf");
    std::ofstream(config_) << "set -g status off\nset -g default-terminal " << terminal
                           << "\nset -g remain-on-exit on\nset -g history-limit 100\n";
    Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
        Quote("exec sh -c " + Quote(command)));
  }
  ~Tmux() {
    Run("kill-server");
    std::error_code ignored;
    fs::remove(config_, ignored);
  }

  std::string Run(const std::string& arguments) {
    return Shell("tmux -L " + server_ + " -f " + Quote(config_.string()) + " " + arguments + " 2>&1");
  }
  std::string Format(const std::string& format) {
    std::string value = Run("display-message -p " + Quote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void Keys(const std::string& keys) { Run("send-keys " + keys); }
  // Bytes exactly as given, as a terminal sends a mouse report.
  void Bytes(const std::string& bytes) {
    std::string hex;
    char two[4];
    for (unsigned char b : bytes) {
      std::snprintf(two, sizeof two, " %02x", b);
      hex += two;
    }
    Run("send-keys -H" + hex);
  }
  Pane Capture() { return ParseCapture(Run("capture-pane -p -e -N")); }

  // Waits (bounded) until the pane satisfies `ready`; the last capture either way.
  Pane WaitFor(const std::function<bool(const Pane&)>& ready, bool* met = nullptr) {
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
  Pane WaitForText(const std::string& text) {
    bool met = false;
    Pane pane = WaitFor([&](const Pane& p) { return p.RowOf(text) >= 0; }, &met);
    EXPECT_TRUE(met) << "never shown: " << text << "\n" << pane.Text();
    return pane;
  }

 private:
  std::string server_;
  fs::path config_;
};

// The program run from a shell in `directory`: the shell notes the terminal modes before and
// after, and writes "[fin N]" (N the exit status) where its prompt would come.
std::string Session(const fs::path& directory, const std::string& arguments,
                    const std::string& redirect = "") {
  return "cd " + Quote(directory.string()) + " && stty -g > avant.stty; " + Quote(FEUILLOIR_BINARY) +
         " " + arguments + redirect + "; s=$?; stty -g > apres.stty; printf '[fin %s]' $s; exec sleep 600";
}

fs::path Sample(const std::string& name) { return fs::path(FEUILLOIR_SOURCE_DIR) / "samples" / name; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/test installs it)";
    fs::copy_file(Sample("LISEZMOI.TXT"), dir_.path() / "LISEZMOI.TXT");
    fs::copy_file(Sample("LETTRE.TXT"), dir_.path() / "LETTRE.TXT");
  }

  // The program has ended with `status`; the credits are the last screen, the prompt comes
  // on the row below them, and the terminal has its modes back.
  void ExpectEndedAndGivenBack(Tmux& tmux, int status) {
    std::string end = "[fin " + std::to_string(status) + "]";
    Pane pane = tmux.WaitForText(end);
    EXPECT_EQ(pane.Row(5), end) << pane.Text();
    EXPECT_EQ(pane.Row(0), "Feuilloir v0.4") << pane.Text();
    EXPECT_TRUE(CellsHaveAttribute(pane, 0, 0, 9, 0x1F));
    EXPECT_NE(pane.Row(1).find("Créateur: "), std::string::npos) << pane.Text();
    ExpectModesRestored(tmux);
  }

  void ExpectModesRestored(Tmux& tmux) {
    EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag} #{alternate_on}"),
              "1 0 0 1 0")
        << "cursor visible, mouse reports off, auto-margin on, main screen";
    EXPECT_EQ(ReadFile(dir_.path() / "avant.stty"), ReadFile(dir_.path() / "apres.stty"));
    EXPECT_FALSE(ReadFile(dir_.path() / "apres.stty").empty());
  }

  TempDir dir_;
};

TEST_F(TerminalEndToEnd, WindowViewWithTheProgramsFont) {
  Tmux tmux(Session(dir_.path(), "LETTRE.TXT"));
  Pane pane = tmux.WaitForText("Étienne");
  EXPECT_EQ(tmux.Format("#{pane_width}x#{pane_height}"), "80x25");
  // The Windows letters read as written, inside the decorated frame.
  int first = pane.RowOf("Lyon, le 3 février");
  ASSERT_GT(first, 0) << pane.Text();
  EXPECT_GE(pane.RowOf("Chère Hélène,"), 0) << pane.Text();
  EXPECT_GE(pane.RowOf("ta sœur ; apporte « la recette"), 0) << pane.Text();
  int column = pane.ColumnOf(first, "Lyon");
  EXPECT_EQ(pane.At(column - 1, first).character, "║");
  EXPECT_EQ(pane.At(column - 1, first - 1).character, "╬");
  EXPECT_TRUE(CellsHaveAttribute(pane, column, first, 20, 0x2E));
  EXPECT_TRUE(CellsHaveAttribute(pane, column - 1, first, 1, 0x1F));
  EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag}"), "0 1 1 0")
      << "while running: cursor hidden, mouse reports on, auto-margin off";

  tmux.Keys("Enter");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, ScrollViewKeysAndStatusLine) {
  // An 8-colour terminfo entry: the bright colours must show all the same.
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"), 80, 25, "screen");
  const std::regex status_text(R"(Ligne : (\d+)/(\d+) \((\d+)%\))");
  auto status = [&](const Pane& pane, int& line, int& total, int& percent) {
    std::smatch match;
    std::string row = pane.Row(24);
    if (!std::regex_search(row, match, status_text)) return false;
    line = std::stoi(match[1]);
    total = std::stoi(match[2]);
    percent = std::stoi(match[3]);
    return true;
  };
  int line = 0, total = 0, percent = 0;
  Pane pane = tmux.WaitFor([&](const Pane& p) { return status(p, line, total, percent); });
  ASSERT_TRUE(status(pane, line, total, percent)) << pane.Text();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(percent, 0);
  EXPECT_GT(total, 24);
  EXPECT_EQ(pane.Row(0), "Feuilloir : lire un texte, page après page");
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 0, 20, 0x2E));  // a paragraph's opening line
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 3, 20, 0x1B));  // body text
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 24, 80, 0x80));  // no bar at the top

  tmux.Keys("Down");
  pane = tmux.WaitFor([&](const Pane& p) { return status(p, line, total, percent) && line == 2; });
  EXPECT_EQ(line, 2) << pane.Text();
  EXPECT_EQ(pane.Row(23).empty(), false);

  tmux.Keys("End");
  pane = tmux.WaitFor([&](const Pane& p) { return status(p, line, total, percent) && percent == 100; });
  EXPECT_EQ(line, total - 23) << pane.Text();
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 24, 80, 0x7F));  // the full bar
  std::string sample = Cp850ToUtf8(ReadFile(Sample("LISEZMOI.TXT")));
  std::string last_line = sample.substr(sample.rfind('\n', sample.size() - 3) + 1);
  while (!last_line.empty() && (last_line.back() == '\n' || last_line.back() == '\r')) last_line.pop_back();
  EXPECT_EQ(pane.Row(23), last_line) << pane.Text();

  tmux.Keys("Home");
  pane = tmux.WaitFor([&](const Pane& p) { return status(p, line, total, percent) && line == 1; });
  EXPECT_EQ(percent, 0) << pane.Text();
  EXPECT_EQ(pane.Row(0), "Feuilloir : lire un texte, page après page");

  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, RefusalOfAMissingFile) {
  Tmux tmux(Session(dir_.path(), "MANQUE.TXT"));
  Pane pane = tmux.WaitForText("[fin 1]");
  EXPECT_EQ(pane.Row(0), "Le fichier nommée \"MANQUE.TXT\" est introuvable !") << pane.Text();
  EXPECT_TRUE(CellsHaveAttribute(pane, 19, 0, 10, 0x0A));
  EXPECT_EQ(pane.RowOf("[fin 1]"), 2) << pane.Text();
  ExpectModesRestored(tmux);
}

TEST_F(TerminalEndToEnd, NameTypedIntoTheInputField) {
  Tmux tmux(Session(dir_.path(), ""));
  Pane pane = tmux.WaitForText("Entrez le nom du fichier texte que vous voulez lire");
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 1, 80, 0x1E));  // the empty field
  tmux.Keys("-l LETRE.TXT");
  pane = tmux.WaitForText("LETRE.TXT");
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 1, 9, 0x3F));
  // Corrected in place: back to the third letter, insert mode, one more T.
  tmux.Keys("Home Right Right Right IC T Enter");
  tmux.WaitForText("Étienne");
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, ClicksEndTheViews) {
  // The window view in the SGR encoding: it ends once the button is up again. The press and
  // the release come in one read, as from a quick click, and must still be seen one by one.
  {
    Tmux tmux(Session(dir_.path(), "LETTRE.TXT"));
    tmux.WaitForText("Étienne");
    tmux.Bytes("\x1b[<64;40;12M\x1b[<65;40;12M");  // the wheel ends nothing
    tmux.Bytes("\x1b[<1;40;12M\x1b[<1;40;12m");  // nor does the middle button
    tmux.Bytes("\x1b[<0;40;12M\x1b[<0;40;12m");
    ExpectEndedAndGivenBack(tmux, 0);
  }
  // The scroll view in the X10 encoding, with the right button: the press alone ends it.
  {
    Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
    tmux.WaitForText("Ligne : 1/");
    tmux.Bytes("\x1b[M\x22\x30\x30\x1b[M\x23\x30\x30");
    ExpectEndedAndGivenBack(tmux, 0);
    EXPECT_EQ(tmux.Capture().RowOf("[M"), -1) << "the release reached the shell";
  }
}

TEST_F(TerminalEndToEnd, RedirectedStandardOutput) {
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT", " > sortie.txt"));
  Pane pane = tmux.WaitFor([](const Pane& p) { return p.Row(0).find("Feuilloir : lire") == 0; });
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 24, 80, 0x80)) << "row 24 holds only the bar and the filler";
  EXPECT_EQ(pane.Row(24), "");
  tmux.Keys("End");
  pane = tmux.WaitFor([](const Pane& p) { return CellsHaveAttribute(p, 0, 24, 80, 0x7F); });
  tmux.Keys("Space");
  ExpectEndedAndGivenBack(tmux, 0);
  std::string output = ReadFile(dir_.path() / "sortie.txt");
  EXPECT_EQ(output.rfind("Ligne : 1/", 0), 0u) << output;
  EXPECT_NE(output.find("(100%)"), std::string::npos) << output;
}

TEST_F(TerminalEndToEnd, StopSignalGivesTheTerminalBack) {
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
  tmux.WaitForText("Ligne : 1/");
  // The program is the shell's child in the pane.
  std::string shell_pid = tmux.Format("#{pane_pid}");
  std::string children = ReadFile("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
  int pid = std::atoi(children.c_str());
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  // The last screen stays; the prompt comes after the status text, on a new row at the bottom.
  Pane pane = tmux.WaitForText("[fin 143]");
  EXPECT_EQ(pane.RowOf("[fin 143]"), 24) << pane.Text();
  int status_row = pane.RowOf("Ligne : 1/");
  EXPECT_GE(status_row, 22) << pane.Text();
  EXPECT_TRUE(CellsHaveAttribute(pane, 20, status_row, 60, 0x80));
  ExpectModesRestored(tmux);
}

TEST_F(TerminalEndToEnd, SmallTerminalAsksForMoreRoom) {
  Tmux tmux(Session(dir_.path(), "LETTRE.TXT"), 60, 20);
  Pane pane = tmux.WaitForText("Feuilloir a besoin d'une fenêtre d'au moins 80");
  EXPECT_GE(pane.RowOf("(actuellement 60 sur 20)"), 0) << pane.Text();
  tmux.Run("resize-window -x 80 -y 25");
  pane = tmux.WaitForText("Étienne");
  EXPECT_EQ(pane.RowOf("Feuilloir a besoin"), -1) << pane.Text();
  tmux.Keys("q");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, HostileBytesInTheTextShowAsGlyphsOnly) {
  // Every byte value, and sequences that would retitle, clear, recolour or resize a terminal
  // that obeyed them: the pane must show their glyphs and obey none.
  std::string text;
  for (int round = 0; round < 40; ++round) {
    text += "\x1b]0;PIRATE\x07\x1b]2;PIRATE\x1b\\\x1b[2J\x1b[31;1m\x1b[8;10;20t\x1b[?1049h\x1b" "c\r\n";
    for (int b = 0; b < 256; b += 8) text += std::string(1, static_cast<char>(b));
    text += "\r\n";
  }
  std::ofstream(dir_.path() / "BINAIRE.TXT", std::ios::binary) << text;
  Tmux tmux(Session(dir_.path(), "BINAIRE.TXT"));
  Pane pane = tmux.WaitForText("Ligne : 1/");
  EXPECT_EQ(tmux.Format("#{pane_width}x#{pane_height} #{alternate_on}"), "80x25 0") << pane.Text();
  EXPECT_EQ(tmux.Format("#{pane_title}").find("PIRATE"), std::string::npos);
  // The escape character shows as its glyph, the text after it as itself.
  EXPECT_EQ(pane.Row(0).rfind("←]0;PIRATE•", 0), 0u) << pane.Text();
  tmux.Keys("End");
  tmux.WaitForText("(100%)");
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, AFatalErrorScreenStaysAndGivesTheTerminalBack) {
  // 20,000,000 line ends need more extended memory than the driver can give.
  {
    std::ofstream out(dir_.path() / "LIGNES.TXT", std::ios::binary);
    std::string block(1 << 20, '\n');
    for (int k = 0; k < 19; ++k) out << block;
    out << std::string(20'000'000 - 19 * (1 << 20), '\n');
  }
  Tmux tmux(Session(dir_.path(), "LIGNES.TXT"));
  Pane pane = tmux.WaitForText("[fin 1]");
  EXPECT_EQ(pane.Row(0), "Erreur lors de allocation du tampon mémoire :") << pane.Text();
  EXPECT_EQ(pane.Row(2), "(3125001 Ko recquis contre 1048576 Ko disponnibles)") << pane.Text();
  EXPECT_EQ(pane.RowOf("[fin 1]"), 4) << pane.Text();
  ExpectModesRestored(tmux);
}

TEST(TerminalStart, NoTerminalOnStandardInput) {
  int status = 0;
  std::string output = Shell(Quote(FEUILLOIR_BINARY) + " LETTRE.TXT < /dev/null 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(output, "feuilloir : l'entrée standard n'est pas un terminal ; lancez Feuilloir depuis un terminal.\n");
}

}  // namespace
