// Feuilloir in a real terminal, used as a person uses it: the feuilloir executable of this
// build runs in a pane of exactly 80x25 on a private tmux server, keys and mouse reports go in
// with send-keys, and the pane's characters and colours come back with capture-pane. A shell
// around the program prints its exit status on the prompt's row and records the terminal modes
// before and after, so the tests also see what is left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "code_page_850.h"
#include "temp_drive.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// The program run from a shell in `directory`: the shell notes the terminal modes before and
// after, and writes "[fin N]" (N the exit status) where its prompt would come.
std::string Session(const fs::path& directory, const std::string& arguments,
                    const std::string& redirect = "") {
  return "cd " + Quote(directory.string()) + " && stty -g > avant.stty; " + Quote(FEUILLOIR_BINARY) +
         " " + arguments + redirect + "; s=$?; stty -g > apres.stty; printf '[fin %s]' $s; exec sleep 600";
}

fs::path Sample(const std::string& name) { return fs::path(FEUILLOIR_SOURCE_DIR) / "samples" / name; }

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
    EXPECT_EQ(ReadHostFile(dir_.path() / "avant.stty"), ReadHostFile(dir_.path() / "apres.stty"));
    EXPECT_FALSE(ReadHostFile(dir_.path() / "apres.stty").empty());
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

// A name given as today's users give them, from a directory whose name code page 850 cannot
// hold, and a UTF-8 text shown as written.
TEST_F(TerminalEndToEnd, ANameWithBlanksInADirectoryOfOtherLettersAndAUtf8Text) {
  const fs::path works = dir_.path() / "Œuvres 日本";
  fs::create_directories(works / "sous dossier");
  std::ofstream(works / "sous dossier" / "mon texte.txt") << "Le café de la gare, « ici » — déjà là…\r\n";
  Tmux tmux(Session(works, Quote("./sous dossier/mon texte.txt")));
  Pane pane = tmux.WaitForText("Le café de la gare, « ici » - déjà là...");
  tmux.Keys("Enter");
  pane = tmux.WaitForText("[fin 0]");
  EXPECT_EQ(pane.Row(0), "Feuilloir v0.4") << pane.Text();
  EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{wrap_flag}"), "1 0 1");
  EXPECT_EQ(ReadHostFile(works / "avant.stty"), ReadHostFile(works / "apres.stty"));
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
  std::string sample = Cp850ToUtf8(ReadHostFile(Sample("LISEZMOI.TXT")));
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
  std::string output = ReadHostFile(dir_.path() / "sortie.txt");
  EXPECT_EQ(output.rfind("Ligne : 1/", 0), 0u) << output;
  EXPECT_NE(output.find("(100%)"), std::string::npos) << output;
}

TEST_F(TerminalEndToEnd, StopSignalGivesTheTerminalBack) {
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
  tmux.WaitForText("Ligne : 1/");
  // The program is the shell's child in the pane.
  std::string shell_pid = tmux.Format("#{pane_pid}");
  std::string children = ReadHostFile("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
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
