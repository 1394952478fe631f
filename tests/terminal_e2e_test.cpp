// Feuilloir in a real terminal, used as a person uses it: the feuilloir executable of this
// build runs in a pane of exactly 80x25 on a private tmux server, from a shell with job
// control; keys and mouse reports go in with send-keys, signals come from the test, and the
// pane's characters and colours come back with capture-pane. The shell prints the program's
// exit status on the prompt's row and records the terminal modes before and after, so the
// tests also see what is left behind.
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code_page_850.h"
#include "temp_drive.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// A shell with job control in `directory`, as a user's: it notes the terminal modes before and
// after `command` and writes "[fin N]" (N the exit status) where its prompt would come. In
// `command`, "$F" is the feuilloir executable of this build. No core files; the sanitizers of
// a sanitized build leave the fault signals to the program; the colours chosen from the
// terminal alone, not FEUILLOIR_COULEURS.
std::string ShellSession(const fs::path& directory, const std::string& command) {
  return "cd " + Quote(directory.string()) + " && set -m; trap : INT QUIT; ulimit -c 0; unset FEUILLOIR_COULEURS; " +
         "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0; " +
         "F=" + Quote(FEUILLOIR_BINARY) + "; stty -g > avant.stty; " + command +
         "; s=$?; stty -g > apres.stty; printf '[fin %s]' $s; exec sleep 600";
}

// The program with `arguments` (and a redirection) in such a shell.
std::string Session(const fs::path& directory, const std::string& arguments, const std::string& redirect = "") {
  return ShellSession(directory, "\"$F\" " + arguments + redirect);
}

fs::path Sample(const std::string& name) { return fs::path(FEUILLOIR_SOURCE_DIR) / "samples" / name; }

// 20,000,000 line ends: more extended memory than the driver can give, refused after the
// first pass.
void WriteLineEnds(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string block(1 << 20, '\n');
  for (int k = 0; k < 19; ++k) out << block;
  out << std::string(20'000'000 - 19 * (1 << 20), '\n');
}

// Polls `done` for at most `seconds`.
bool Eventually(const std::function<bool()>& done, int seconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The pids of a process's children.
std::vector<int> Children(int pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::vector<int> children;
  std::istringstream list(ReadHostFile(task + "/children"));
  for (int child; list >> child;) children.push_back(child);
  return children;
}

// The feuilloir process that the pane's shell started (a child, or a child's child), waited
// for; 0 when none came.
int ProgramPid(int shell_pid) {
  int pid = 0;
  Eventually([&] {
    std::vector<int> family = Children(shell_pid);
    for (size_t k = 0; k < family.size() && pid == 0; ++k) {
      if (ReadHostFile("/proc/" + std::to_string(family[k]) + "/cmdline").rfind(FEUILLOIR_BINARY, 0) == 0) {
        pid = family[k];
      }
      for (int grandchild : Children(family[k])) family.push_back(grandchild);
    }
    return pid != 0;
  });
  return pid;
}

int ProgramPid(Tmux& tmux) { return ProgramPid(std::atoi(tmux.Format("#{pane_pid}").c_str())); }

// The process has ended (its parent may not have reaped it yet).
bool Gone(int pid) {
  std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  size_t name_end = stat.rfind(')');
  return stat.empty() || (name_end != std::string::npos && stat.compare(name_end + 2, 1, "Z") == 0);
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
    EXPECT_EQ(pane.Row(0), "Feuilloir v" FEUILLOIR_VERSION) << pane.Text();
    EXPECT_TRUE(CellsHaveAttribute(pane, 0, 0, 9, 0x1F));
    EXPECT_NE(pane.Row(1).find("Créateur: "), std::string::npos) << pane.Text();
    ExpectModesRestored(tmux);
  }

  void ExpectModesRestored(Tmux& tmux, const char* modes_after = "apres.stty") {
    EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag} #{alternate_on} "
                          "#{keypad_cursor_flag} #{keypad_flag}"),
              "1 0 0 1 0 0 0")
        << "cursor visible, mouse reports off, auto-margin on, main screen, keypad in normal mode";
    EXPECT_EQ(ReadHostFile(dir_.path() / "avant.stty"), ReadHostFile(dir_.path() / modes_after));
    EXPECT_FALSE(ReadHostFile(dir_.path() / modes_after).empty());
  }

  void ExpectProgramsModes(Tmux& tmux) {
    EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{wrap_flag} #{keypad_cursor_flag} "
                          "#{keypad_flag}"),
              "0 1 1 0 1 1")
        << "while running: cursor hidden, mouse reports on, auto-margin off, keypad-transmit mode on (smkx)";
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
  ExpectProgramsModes(tmux);

  tmux.Keys("Enter");
  ExpectEndedAndGivenBack(tmux, 0);
}

// A name given as today's users give them, from a directory whose name code page 850 cannot
// hold, and a UTF-8 text shown as written.
// The shell's rows stay in the scroll-back just above the screen, with no blank row between:
// as many line feeds as the rows the cursor stood below.
TEST_F(TerminalEndToEnd, TheShellsRowsStayInTheScrollBackWithoutBlanks) {
  Tmux tmux(ShellSession(dir_.path(), "printf 'AVANT 1\\nAVANT 2\\nAVANT 3\\n'; \"$F\" LISEZMOI.TXT"));
  tmux.WaitForText("Ligne : 1/");
  tmux.Keys("Escape");
  tmux.WaitForText("[fin 0]");
  const std::string all = tmux.Run("capture-pane -p -S - -E -");
  EXPECT_EQ(all.find("AVANT 1"), all.rfind("AVANT 1")) << all;
  EXPECT_NE(all.find("AVANT 3\nFeuilloir v0.4\n"), std::string::npos) << all;
}

TEST_F(TerminalEndToEnd, ANameWithBlanksInADirectoryOfOtherLettersAndAUtf8Text) {
  const fs::path works = dir_.path() / "Œuvres 日本";
  fs::create_directories(works / "sous dossier");
  std::ofstream(works / "sous dossier" / "mon texte.txt") << "Le café de la gare, « ici » — déjà là…\r\n";
  Tmux tmux(Session(works, Quote("./sous dossier/mon texte.txt")));
  Pane pane = tmux.WaitForText("Le café de la gare, « ici » - déjà là...");
  tmux.Keys("Enter");
  pane = tmux.WaitForText("[fin 0]");
  EXPECT_EQ(pane.Row(0), "Feuilloir v" FEUILLOIR_VERSION) << pane.Text();
  EXPECT_EQ(tmux.Format("#{cursor_flag} #{mouse_any_flag} #{wrap_flag}"), "1 0 1");
  EXPECT_EQ(ReadHostFile(works / "avant.stty"), ReadHostFile(works / "apres.stty"));
}

TEST_F(TerminalEndToEnd, ScrollViewKeysAndStatusLine) {
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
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
  const fs::path recording = dir_.path() / "terminal.out";
  tmux.RecordOutput(recording);
  // The cursor shapes (DECSCUSR) the terminal was given so far.
  auto shapes = [&] {
    const std::string out = ReadHostFile(recording);
    const std::regex shape("\x1b\\[(\\d) q");
    std::vector<std::string> found;
    for (std::sregex_iterator it(out.begin(), out.end(), shape), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
  };
  // The empty field: waited for, as the frame may reach the terminal in more than one read.
  bool met = false;
  Pane pane = tmux.WaitFor(
      [](const Pane& p) {
        return p.RowOf("Entrez le nom du fichier texte que vous voulez lire") == 0 &&
               CellsHaveAttribute(p, 0, 1, 80, 0x1E);
      },
      &met);
  EXPECT_TRUE(met && pane.Row(1).empty()) << pane.Text();
  // Alt+1 is a key of its own (KeyCode F8h), which the field enters as °, not Escape.
  tmux.Keys("M-1");
  pane = tmux.WaitForText("°");
  EXPECT_EQ(pane.Row(1), "°") << pane.Text();
  tmux.Keys("BSpace");
  tmux.Keys("-l LETRE.TXT");
  pane = tmux.WaitForText("LETRE.TXT");
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 1, 9, 0x3F));
  // Corrected in place: back to the third letter, insert mode (a block cursor), one more T.
  tmux.Keys("Home Right Right Right IC");
  EXPECT_TRUE(Eventually([&] {
    std::vector<std::string> given = shapes();
    return !given.empty() && given.back() != "0";
  })) << "no cursor shape for insert mode";
  tmux.Keys("T Enter");
  tmux.WaitForText("Étienne");
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
  // At the end, the terminal's own cursor shape again (0), not a fixed one.
  EXPECT_TRUE(Eventually([&] { return ReadHostFile(recording).find("[fin 0]") != std::string::npos; }));
  std::vector<std::string> given = shapes();
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given.back(), "0");
}

// Each terminal's own forms of the editing keys work in the input field, with the keypad's
// mode and the cursor's shape as that terminal takes them: the keypad-transmit mode on while
// the program runs and off at its end, and DECSCUSR (underline for the field, block for
// insert, the terminal's own at the end) where the terminal understands it.
TEST_F(TerminalEndToEnd, EachTerminalsEditingKeysKeypadModeAndCursorShape) {
  const struct {
    const char* term;
    const char *home, *right, *insert, *del;
    const char *keypad_on, *keypad_off;
    bool shapes;  // DECSCUSR: 3 for the field, 1 for insert, ..., 0 at the end
  } cases[] = {
      // st outside the keypad-transmit mode, then inside it.
      {"st-256color", "\x1b[H", "\x1b[C", "\x1b[4h", "\x1b[P", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true},
      {"st-256color", "\x1b[1~", "\x1bOC", "\x1b[2~", "\x1b[3~", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true},
      // urxvt's entry lacks Ss: its family takes DECSCUSR all the same.
      {"rxvt-unicode-256color", "\x1b[7~", "\x1bOC", "\x1b[2~", "\x1b[3~", "\x1b=", "\x1b>", true},
      {"xterm-kitty", "\x1bOH", "\x1bOC", "\x1b[2~", "\x1b[3~", "\x1b[?1h", "\x1b[?1l", true},
      // The Linux console: no keypad mode in its entry, no DECSCUSR.
      {"linux", "\x1b[1~", "\x1b[C", "\x1b[2~", "\x1b[3~", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.insert);
    // The program starts once the recording of the terminal's bytes has begun.
    Tmux tmux(ShellSession(dir_.path(), std::string("read go; VTE_VERSION= TERM=") + c.term + " \"$F\""));
    const fs::path recording = dir_.path() / "terminal.out";
    tmux.RecordOutput(recording);
    tmux.Keys("Enter");
    tmux.WaitForText("Entrez le nom du fichier texte que vous voulez lire");
    // XLETRE.TXT: the X deleted, then a T inserted after LE.
    tmux.Keys("-l XLETRE.TXT");
    tmux.WaitForText("XLETRE.TXT");
    tmux.Bytes(std::string(c.home) + c.del + c.right + c.right + c.right + c.insert + "T");
    Pane pane = tmux.WaitForText("LETTRE.TXT");
    EXPECT_EQ(pane.Row(1), "LETTRE.TXT") << pane.Text();
    tmux.Keys("Enter");
    tmux.WaitForText("Étienne");
    tmux.Keys("Escape");
    tmux.WaitForText("[fin 0]");
    ExpectModesRestored(tmux);
    EXPECT_TRUE(Eventually([&] { return ReadHostFile(recording).find("[fin 0]") != std::string::npos; }));
    const std::string out = ReadHostFile(recording);
    std::string shapes;
    const std::regex shape("\x1b\\[(\\d) q");
    for (std::sregex_iterator it(out.begin(), out.end(), shape), end; it != end; ++it)
      shapes += (shapes.empty() ? "" : " ") + (*it)[1].str();
    if (c.shapes) {
      EXPECT_TRUE(shapes.starts_with("3 1 ") && shapes.ends_with(" 0")) << shapes;
    } else {
      EXPECT_EQ(shapes, "");
    }
    if (*c.keypad_on != '\0') {
      const size_t on = out.find(c.keypad_on), off = out.rfind(c.keypad_off);
      EXPECT_NE(on, std::string::npos);
      EXPECT_NE(off, std::string::npos);
      EXPECT_LT(on, off);
      EXPECT_LT(off, out.find("[fin 0]"));
    }
  }
}

// The keystrokes that only the enhanced keyboard's BIOS function reports reach the program as
// nothing, as under DOS: none of them types a character into the field.
TEST_F(TerminalEndToEnd, KeysThePcDropsTypeNothingIntoTheInputField) {
  Tmux tmux(Session(dir_.path(), ""));
  tmux.WaitForText("Entrez le nom du fichier texte que vous voulez lire");
  tmux.Keys("F11 F12 S-F11 C-F12 C-Up C-Down M-Down M-Left M-Home M-] M-, M-/");
  tmux.Keys("-l x");
  Pane pane = tmux.WaitForText("x");
  EXPECT_EQ(pane.Row(1), "x") << pane.Text();
  EXPECT_TRUE(CellsHaveAttribute(pane, 0, 1, 1, 0x3F));
  EXPECT_TRUE(CellsHaveAttribute(pane, 1, 1, 79, 0x1E));
  tmux.Keys("Escape");
  tmux.WaitForText("[fin 0]");
  ExpectModesRestored(tmux);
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

TEST_F(TerminalEndToEnd, RedirectedOrClosedStandardOutput) {
  // Redirected, the status text goes to the file; closed, it goes nowhere (standard output is
  // held on /dev/null): either way never onto the screen, which the terminal opened for it.
  const struct {
    const char* redirect;
    bool to_file;
  } cases[] = {{" > sortie.txt", true}, {" >&-", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT", c.redirect));
    // The frame is whole once its last row has the bar's colours; the terminal may be shown
    // it in more than one read.
    bool whole = false;
    Pane pane = tmux.WaitFor(
        [](const Pane& p) {
          return p.Row(0).find("Feuilloir : lire") == 0 && CellsHaveAttribute(p, 0, 24, 80, 0x80);
        },
        &whole);
    EXPECT_TRUE(whole && pane.Row(24).empty()) << "row 24 holds only the bar and the filler\n" << pane.Text();
    // A status text written at the terminal's cursor would show where the last cell was drawn,
    // on row 24 when only its bar changed.
    const std::string last_row_before = pane.Row(23);
    tmux.Keys("Down");
    pane = tmux.WaitFor([&](const Pane& p) {
      return p.Row(0).find("Feuilloir : lire") != 0 && p.Row(22) == last_row_before;
    });
    EXPECT_EQ(pane.Row(24), "") << pane.Text();
    tmux.Keys("End");
    pane = tmux.WaitFor([](const Pane& p) { return CellsHaveAttribute(p, 0, 24, 80, 0x7F); });
    EXPECT_EQ(pane.RowOf("Ligne :"), -1) << pane.Text();
    tmux.Keys("Space");
    ExpectEndedAndGivenBack(tmux, 0);
    if (c.to_file) {
      std::string output = ReadHostFile(dir_.path() / "sortie.txt");
      EXPECT_EQ(output.rfind("Ligne : 1/", 0), 0u) << output;
      EXPECT_NE(output.find("Ligne : 2/"), std::string::npos) << output;
      EXPECT_NE(output.find("(100%)"), std::string::npos) << output;
    }
  }
}

TEST_F(TerminalEndToEnd, StandardOutputIntoAPipeThatCloses) {
  // head takes the first status text and goes: the next ones meet a closed pipe and are
  // dropped, and the program goes on as if they had been written.
  Tmux tmux(ShellSession(dir_.path(), "{ \"$F\" LISEZMOI.TXT; echo $? > statut.txt; } | head -c 5 > tete.txt"));
  tmux.WaitFor([](const Pane& p) { return p.Row(0).find("Feuilloir : lire") == 0; });
  ASSERT_TRUE(Eventually([&] { return ReadHostFile(dir_.path() / "tete.txt") == "Ligne"; }));
  tmux.Keys("Down");
  tmux.WaitFor([](const Pane& p) { return p.Row(0).find("Feuilloir : lire") != 0; });
  tmux.Keys("End");
  tmux.WaitFor([](const Pane& p) { return CellsHaveAttribute(p, 0, 24, 80, 0x7F); });
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
  EXPECT_EQ(ReadHostFile(dir_.path() / "statut.txt"), "0\n");
}

// Every signal whose default action ends the process, sent to the program in the scroll view.
class EndingSignal : public TerminalEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsTheProcessByIt) {
  const int signal_number = GetParam();
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
  tmux.WaitForText("Ligne : 1/");
  const int pid = ProgramPid(tmux);
  ASSERT_GT(pid, 0);
  kill(pid, signal_number);
  // The last screen stays; the prompt comes after the status text, on a new row at the bottom.
  const std::string end = "[fin " + std::to_string(128 + signal_number) + "]";
  Pane pane = tmux.WaitForText(end);
  EXPECT_EQ(pane.RowOf(end), 24) << pane.Text();
  int status_row = pane.RowOf("Ligne : 1/");
  EXPECT_GE(status_row, 22) << pane.Text();
  EXPECT_TRUE(CellsHaveAttribute(pane, 20, status_row, 60, 0x80));
  ExpectModesRestored(tmux);
}

INSTANTIATE_TEST_SUITE_P(EveryOne, EndingSignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                           SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                           SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& info) {
                           const char* name = sigabbrev_np(info.param);
                           if (name != nullptr) return std::string(name);
                           return std::string(info.param == SIGRTMIN ? "RTMIN" : "RTMAX");
                         });

TEST_F(TerminalEndToEnd, CtrlCAndCtrlBackslashAreTheTerminalsInterruptAndQuitAndLeaveTheWholeScreen) {
  // Three lines of 100 columns: a scroll view of six rows, without a status line.
  std::ofstream(dir_.path() / "LARGE.TXT") << std::string(100, 'a') << "\n" << std::string(100, 'b') << "\n"
                                            << std::string(100, 'c') << "\n";
  const struct {
    const char* what;
    const char* arguments;
    const char* shown;  // a text of the screen the program shows
    const char* keys;
    int status;
    int end_row;  // the prompt's row, below the whole screen; -1 when the screen fills the pane
  } cases[] = {
      {"Ctrl+C in the input field", "", "Entrez le nom du fichier texte", "C-c", 128 + SIGINT, 2},
      {"Ctrl+C in the window view", "LETTRE.TXT", "Étienne", "C-c", 128 + SIGINT, 23},
      {"Ctrl+C in a short wide text's scroll view", "LARGE.TXT", "►cccc", "C-c", 128 + SIGINT, 6},
      {"Ctrl+C in the scroll view", "LISEZMOI.TXT", "Ligne : 1/", "C-c", 128 + SIGINT, -1},
      {"Ctrl+\\ in the scroll view", "LISEZMOI.TXT", "Ligne : 1/", "'C-\\'", 128 + SIGQUIT, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tmux tmux(Session(dir_.path(), c.arguments));
    const Pane before = tmux.WaitForText(c.shown);
    tmux.Keys(c.keys);
    // The process ends by the signal, its last screen above the prompt.
    const std::string end = "[fin " + std::to_string(c.status) + "]";
    Pane pane = tmux.WaitForText(end);
    EXPECT_GE(pane.RowOf(c.shown), 0) << pane.Text();
    EXPECT_GT(pane.RowOf(end), pane.RowOf(c.shown)) << pane.Text();
    if (c.end_row >= 0) {
      EXPECT_EQ(pane.RowOf(end), c.end_row) << pane.Text();
      for (int row = 0; row < c.end_row; ++row) EXPECT_EQ(pane.Row(row), before.Row(row)) << pane.Text();
    }
    ExpectModesRestored(tmux);
  }
  // The input field's free cells stay too.
  Tmux tmux(Session(dir_.path(), ""));
  tmux.WaitForText("Entrez le nom du fichier texte");
  tmux.Keys("C-c");
  EXPECT_TRUE(CellsHaveAttribute(tmux.WaitForText("[fin 130]"), 0, 1, 80, 0x1E));
}

// Standard input piped or redirected in is the file "-": both views, a UTF-8 text, the
// program's refusals of an empty file and of one too large.
TEST_F(TerminalEndToEnd, StandardInputIsTheFileDash) {
  const struct {
    const char* what;
    const char* command;
    const char* shown;
    const char* keys;  // what ends the view
    int status;
  } cases[] = {
      {"a pipe into the window view", "printf 'Bonjour\\nle monde\\n' | \"$F\"", "║le monde║", "x", 0},
      {"a pipe into the scroll view", "seq 1 100 | \"$F\"", "Ligne : 1/100", "Escape", 0},
      {"a redirection named -", "\"$F\" - < LETTRE.TXT", "Étienne", "x", 0},
      {"a name with standard input redirected", "\"$F\" LETTRE.TXT < /dev/null", "Étienne", "x", 0},
      {"a pipe with standard output redirected", "seq 1 100 | \"$F\" > etat.txt", "24", "Escape", 0},
      {"a UTF-8 text", "printf 'C\\305\\223ur d\\342\\200\\231\\303\\251t\\303\\251\\n' | \"$F\"", "║Cœur d'été║", "x", 0},
      {"empty input", ": | \"$F\"", "Le fichier - a une taille nulle !", "", 1},
      // A generator that never ends: read one byte past the limit, then refused.
      {"endless input", "yes | \"$F\"", "Rq: Ce fichier a une taille d'au moins 19531 Ko.", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tmux tmux(ShellSession(dir_.path(), c.command));
    tmux.WaitForText(c.shown);
    if (*c.keys != 0) tmux.Keys(c.keys);
    const std::string end = "[fin " + std::to_string(c.status) + "]";
    Pane pane = tmux.WaitForText(end);
    if (c.status == 0) {
      EXPECT_EQ(pane.Row(0), "Feuilloir v" FEUILLOIR_VERSION) << pane.Text();
    }
    ExpectModesRestored(tmux);
  }
  // The status text went to the file, the screen to the terminal.
  EXPECT_NE(ReadHostFile(dir_.path() / "etat.txt").find("Ligne : 1/100"), std::string::npos);
}

TEST_F(TerminalEndToEnd, ASlowPipeIsAnnouncedAndCtrlCInterruptsIt) {
  Tmux tmux(ShellSession(dir_.path(), "(sleep 60; echo trop tard) | \"$F\""));
  Pane pane = tmux.WaitForText("Feuilloir lit le texte de l'entrée standard… (Ctrl+C interrompt)");
  EXPECT_EQ(pane.RowOf("Feuilloir lit le texte"), 0) << pane.Text();
  tmux.Keys("C-c");
  pane = tmux.WaitForText("[fin 130]");
  EXPECT_EQ(pane.RowOf("Feuilloir lit le texte"), 0) << pane.Text();
  ExpectModesRestored(tmux);
}

TEST_F(TerminalEndToEnd, DashWithATerminalOnStandardInputIsRefused) {
  Tmux tmux(Session(dir_.path(), "-", " 2> erreur.txt"));
  tmux.WaitForText("[fin 125]");
  EXPECT_EQ(ReadHostFile(dir_.path() / "erreur.txt"),
            "feuilloir : l'entrée standard est un terminal ; envoyez le texte par un tube ou une redirection "
            "(commande | feuilloir, feuilloir - < FICHIER).\n");
  ExpectModesRestored(tmux);
}

// The Linux console (and screen) have eight colours in terminfo: no cell shows its character
// in its background's colour, bold or not, and the status line at the top, black on dark grey
// on the PC, is light grey on black.
TEST_F(TerminalEndToEnd, TheLinuxConsoleShowsEveryCellReadably) {
  for (const char* terminal : {"linux", "screen"}) {
    for (const char* arguments : {"LISEZMOI.TXT", "LETTRE.TXT", ""}) {
      SCOPED_TRACE(std::string(terminal) + " " + arguments);
      Tmux tmux(Session(dir_.path(), arguments), 80, 25, terminal);
      Pane pane = tmux.WaitFor([](const Pane& p) {
        return p.RowOf("Ligne : 1/") >= 0 || p.RowOf("Étienne") >= 0 || p.RowOf("Entrez le nom") >= 0;
      });
      for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
          const PaneCell& cell = pane.At(column, row);
          if (cell.character == " ") continue;
          EXPECT_LT(cell.foreground, 8) << column << "," << row;
          EXPECT_LT(cell.background, 8) << column << "," << row;
          EXPECT_NE(cell.foreground, cell.background)
              << "'" << cell.character << "' at " << column << "," << row << "\n" << pane.Text();
        }
      }
      const int status_row = pane.RowOf("Ligne : 1/");
      if (status_row >= 0) {
        const PaneCell& status = pane.At(pane.ColumnOf(status_row, "Ligne"), status_row);
        EXPECT_EQ(std::make_pair(status.foreground, status.background), std::make_pair(7, 0));
      }
    }
  }
}

TEST_F(TerminalEndToEnd, SuspendGivesTheTerminalBackAndContinueRedrawsTheWholeScreen) {
  // Ctrl+Z, or SIGTSTP from elsewhere; then the shell's fg sends SIGCONT.
  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Ctrl+Z" : "SIGTSTP");
    Tmux tmux(ShellSession(dir_.path(),
                           "\"$F\" LISEZMOI.TXT; s=$?; stty -g > pendant.stty; printf '[arret %s]' $s; read r; fg"));
    tmux.WaitForText("Ligne : 1/");
    if (by_key) {
      tmux.Keys("C-z");
    } else {
      const int pid = ProgramPid(tmux);
      ASSERT_GT(pid, 0);
      kill(pid, SIGTSTP);
    }
    // Stopped: the terminal is the shell's, as it was.
    tmux.WaitForText("[arret " + std::to_string(128 + SIGTSTP) + "]");
    ExpectModesRestored(tmux, "pendant.stty");

    tmux.Keys("Enter");
    // Continued: the whole screen again, over what the shell wrote, in the program's modes.
    Pane pane = tmux.WaitFor([](const Pane& p) {
      return p.RowOf("[arret") == -1 && p.Row(0) == "Feuilloir : lire un texte, page après page" &&
             p.RowOf("Ligne : 1/") == 24;
    });
    EXPECT_EQ(pane.RowOf("[arret"), -1) << pane.Text();
    EXPECT_EQ(pane.RowOf("Ligne : 1/"), 24) << pane.Text();
    EXPECT_TRUE(CellsHaveAttribute(pane, 0, 3, 20, 0x1B));
    ExpectProgramsModes(tmux);
    // Keys come at once again, unechoed.
    tmux.Keys("Down");
    pane = tmux.WaitForText("Ligne : 2/");
    EXPECT_EQ(pane.RowOf("^["), -1) << pane.Text();
    tmux.Keys("Escape");
    ExpectEndedAndGivenBack(tmux, 0);
  }
}

TEST_F(TerminalEndToEnd, ContinuedAfterAStopItCouldNotSeeTheProgramDrawsTheWholeScreen) {
  // SIGSTOP cannot be caught: the terminal stays in the program's modes meanwhile, and the
  // inner shell, without job control, does not take it back.
  Tmux tmux(ShellSession(dir_.path(), "sh -c '\"$0\" LISEZMOI.TXT' \"$F\""));
  tmux.WaitForText("Ligne : 1/");
  const int pid = ProgramPid(tmux);
  ASSERT_GT(pid, 0);
  kill(pid, SIGSTOP);
  // Something else writes over the screen meanwhile.
  {
    std::ofstream terminal(tmux.Format("#{pane_tty}"));
    for (int k = 0; k < 30; ++k) terminal << "\x1b[0mGRIBOUILLIS\r\n";
  }
  tmux.WaitForText("GRIBOUILLIS");
  kill(pid, SIGCONT);
  Pane pane = tmux.WaitFor([](const Pane& p) {
    return p.RowOf("GRIBOUILLIS") == -1 && p.Row(0) == "Feuilloir : lire un texte, page après page";
  });
  EXPECT_EQ(pane.RowOf("GRIBOUILLIS"), -1) << pane.Text();
  EXPECT_EQ(pane.RowOf("Ligne : 1/"), 24) << pane.Text();
  ExpectProgramsModes(tmux);
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
}

// The terminal stops reading (its tmux server is stopped): what the program writes fills the
// pseudo-terminal until its writes block, here from its very start, behind a megabyte of
// blanks that dd wrote without blocking. A signal must still end the process by that signal,
// never blocking in giving the terminal back, and once the terminal reads again its modes are
// back.
TEST_F(TerminalEndToEnd, SignalsWhileTheTerminalReadsNothing) {
  std::ofstream(dir_.path() / "BLANCS.TXT", std::ios::binary) << std::string(1 << 20, ' ');
  WriteLineEnds(dir_.path() / "LIGNES.TXT");
  const struct {
    const char* what;
    const char* file;
    int signal_number;
    bool reads_again_at_once;  // the terminal reads again as soon as the signal is sent
  } cases[] = {
      {"the scroll view's text, the terminal stopped until the process is gone", "LISEZMOI.TXT", SIGTERM, false},
      {"a text refused after the first pass, the terminal stopped", "LIGNES.TXT", SIGINT, false},
      {"a text refused after the first pass, the terminal reading again", "LIGNES.TXT", SIGHUP, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell waits for the file PARTEZ, which comes once the terminal is stopped.
    fs::remove(dir_.path() / "PARTEZ");
    Tmux tmux(ShellSession(dir_.path(), std::string("while [ ! -e PARTEZ ]; do sleep 0.01; done; ") +
                                            "dd if=BLANCS.TXT of=/dev/tty oflag=nonblock 2>/dev/null; \"$F\" " + c.file));
    const int server = std::atoi(tmux.Format("#{pid}").c_str());
    const int shell = std::atoi(tmux.Format("#{pane_pid}").c_str());
    ASSERT_GT(server, 0);
    kill(server, SIGSTOP);
    struct Continue {
      int server;
      ~Continue() { kill(server, SIGCONT); }
    } continue_at_the_end{server};
    std::ofstream(dir_.path() / "PARTEZ") << "";

    const int pid = ProgramPid(shell);
    ASSERT_GT(pid, 0);
    // Blocked in a write, its signal handlers in place.
    const std::string proc = "/proc/" + std::to_string(pid);
    const uint64_t caught_bit = uint64_t{1} << (c.signal_number - 1);
    const bool blocked = Eventually([&] {
      std::string status = ReadHostFile(proc + "/status");
      size_t at = status.find("SigCgt:");
      uint64_t caught = at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 16);
      return (caught & caught_bit) != 0 && ReadHostFile(proc + "/syscall").rfind(std::to_string(SYS_write) + " ", 0) == 0;
    });
    ASSERT_TRUE(blocked) << ReadHostFile(proc + "/syscall");
    kill(pid, c.signal_number);
    if (c.reads_again_at_once) {
      kill(server, SIGCONT);
    } else {
      EXPECT_TRUE(Eventually([&] { return Gone(pid); }, 10)) << "the process hangs while the terminal reads nothing";
      kill(server, SIGCONT);
    }
    tmux.WaitForText("[fin " + std::to_string(128 + c.signal_number) + "]");
    ExpectModesRestored(tmux);
  }
}

TEST_F(TerminalEndToEnd, KeysOfTheirOwnDoNotEndTheScrollView) {
  // Alt+1, Ctrl+Left, Shift+Tab, Alt+F4: each a PC key the view ignores; Alt+], Ctrl+Up, F11:
  // keys the PC drops. Never the Escape key followed by a character.
  Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
  tmux.WaitForText("Ligne : 1/");
  tmux.Keys("M-1 M-] C-Left C-Up BTab F11 M-F4 Down");
  Pane pane = tmux.WaitForText("Ligne : 2/");
  EXPECT_EQ(pane.Row(0).find("Feuilloir : lire"), std::string::npos) << pane.Text();
  tmux.Keys("Escape");
  ExpectEndedAndGivenBack(tmux, 0);
}

TEST_F(TerminalEndToEnd, AnArrowSplitByTheLineIsAnArrowWithinTheEscapeDelay) {
  // Within the delay (set long with ESCDELAY, so that the gap lies well inside it): Down.
  {
    Tmux tmux(ShellSession(dir_.path(), "ESCDELAY=3000 \"$F\" LISEZMOI.TXT"));
    tmux.WaitForText("Ligne : 1/");
    tmux.Bytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tmux.Bytes("[B");
    tmux.WaitForText("Ligne : 2/");
    tmux.Keys("Space");
    ExpectEndedAndGivenBack(tmux, 0);
  }
  // Beyond the delay (the default, 50 ms), before the rest has come: the Escape key, which
  // ends the view.
  {
    Tmux tmux(Session(dir_.path(), "LISEZMOI.TXT"));
    tmux.WaitForText("Ligne : 1/");
    tmux.Bytes("\x1b");
    ExpectEndedAndGivenBack(tmux, 0);
  }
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
  WriteLineEnds(dir_.path() / "LIGNES.TXT");
  Tmux tmux(Session(dir_.path(), "LIGNES.TXT"));
  Pane pane = tmux.WaitForText("[fin 1]");
  EXPECT_EQ(pane.Row(0), "Erreur lors de allocation du tampon mémoire :") << pane.Text();
  EXPECT_EQ(pane.Row(2), "(3125001 Ko recquis contre 1048576 Ko disponnibles)") << pane.Text();
  EXPECT_EQ(pane.RowOf("[fin 1]"), 4) << pane.Text();
  ExpectModesRestored(tmux);
}

TEST_F(TerminalEndToEnd, ATerminalThatCannotPlaceTheCursorIsRefused) {
  Tmux tmux(ShellSession(dir_.path(), "TERM=dumb \"$F\" LETTRE.TXT 2> erreur.txt"));
  tmux.WaitForText("[fin 125]");
  EXPECT_EQ(ReadHostFile(dir_.path() / "erreur.txt"),
            "feuilloir : ce terminal (TERM=dumb) ne sait pas placer le curseur ; lancez Feuilloir dans un "
            "terminal plein écran.\n");
  ExpectModesRestored(tmux);
}

// Started in a new session (setsid) from a terminal: that terminal is not its controlling
// terminal and would not send it Ctrl+C, so it refuses to start rather than draw there.
TEST_F(TerminalEndToEnd, ATerminalThatIsNotTheControllingOneIsRefused) {
  Tmux tmux(ShellSession(dir_.path(), "setsid -w \"$F\" LETTRE.TXT 2> erreur.txt"));
  tmux.WaitForText("[fin 125]");
  EXPECT_EQ(ReadHostFile(dir_.path() / "erreur.txt"),
            "feuilloir : ce terminal n'est pas le terminal de contrôle de Feuilloir (lancé par setsid ?), qui n'y "
            "recevrait pas Ctrl+C ; lancez Feuilloir directement depuis le terminal.\n");
  ExpectModesRestored(tmux);
}

// A /dev/tty that is no terminal is named as such (a private mount namespace puts /dev/null
// in its place; skipped where one cannot be made).
TEST(TerminalStart, ADevTtyThatIsNoTerminal) {
  int status = 0;
  const std::string output =
      Shell("unshare -m sh -c 'mount --bind /dev/null /dev/tty || exit 77; exec \"$0\" \"$1\" < /dev/null' " +
                Quote(FEUILLOIR_BINARY) + " " + Quote(Sample("LETTRE.TXT").string()) + " 2>&1",
            &status);
  if (status == 77 || output.find("unshare") != std::string::npos) GTEST_SKIP() << "no mount namespace: " << output;
  EXPECT_EQ(status, 125);
  EXPECT_EQ(output, "feuilloir : /dev/tty n'est pas un terminal ; lancez Feuilloir depuis un terminal.\n");
}

// Without a controlling terminal (setsid), whether the text is named or piped in.
TEST(TerminalStart, NoTerminalAtAll) {
  for (const char* command : {" LETTRE.TXT < /dev/null", " < /dev/null", " - < /dev/null"}) {
    SCOPED_TRACE(command);
    int status = 0;
    std::string output = Shell("setsid -w " + Quote(FEUILLOIR_BINARY) + command + " 2>&1", &status);
    EXPECT_EQ(status, 125);
    EXPECT_EQ(output, "feuilloir : aucun terminal pour l'écran et les touches ; lancez Feuilloir depuis un terminal.\n");
  }
}

}  // namespace
