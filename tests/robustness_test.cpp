// Whole runs on bad and unusual inputs: binary and huge files, odd line ends, files that change
// while the program reads them, names that are no plain file, odd names and command lines. Each
// run goes on in a child process, so that a hang is stopped after a time limit and reported, and
// so that a run can take another user's identity. Every run must end by itself with the
// program's own report and exit code; the seeds and kept crashing inputs of the fuzz targets are
// replayed here too.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_run.h"
#include "headless_host.h"
#include "invariants.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The table.

// One acceptable end of a run: its exit code and a text the final screen holds (rows joined, so
// a text may run over from one row to the next), and, when given, a text some frame showed.
struct Outcome {
  int exit_code;
  std::string final_text;
  std::string shown_text;
};

const std::string kCredits = "Créateur: ";
const std::string kNotFound = "\" est introuvable !";
const std::string kEmptyFile = " a une taille nulle !";
const std::string kTooLarge = "Les fichiers ayant une taille supérieure à 19531 Ko ne sont pas supportés.";
const std::string kShortRead = "Erreur d'exécution 100.";

Outcome Viewed(const std::string& shown = "") { return {0, kCredits, shown}; }
Outcome Refused(int exit_code, const std::string& text) { return {exit_code, text, ""}; }

// Display rows as the scroll view shows them from the top: each padded to 80 columns.
std::string TopRows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + std::string(80 - row.size(), ' ');
  return text;
}

struct Stage {
  const TempDir& dir;
  MachineSettings& settings;
  fs::path File(const std::string& name) const { return dir.path() / name; }
  void Name(const std::string& argument) const { settings.arguments = {argument}; }
  // Acts on the file at the n-th open of the run: 1 and 2 are the probes for existence and size,
  // 3 the open for good, 4 the rewind before the view's pass.
  void AtOpen(int n, std::function<void(const fs::path&)> act) const {
    settings.on_file_open = [n, act](int count, const std::string& host_path) {
      if (count == n) act(host_path);
    };
  }
};

struct Case {
  const char* what;
  std::function<void(const Stage&)> prepare;
  std::vector<Outcome> acceptable;
  uint32_t lines = 0;  // display lines the first pass must count, when not 0
  Script script = Script().Keys("End", "Escape", "Escape", "Escape");
  int seconds = 120;
};

std::string Repeated(const std::string& piece, size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text += piece;
  text.resize(bytes);
  return text;
}

void Rewrite(const fs::path& file, const std::string& bytes) {  // in place: the same host file
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void ReplaceWith(const fs::path& file, const std::string& bytes) {  // a new host file in its place
  const fs::path fresh = file.string() + ".new";
  std::ofstream(fresh, std::ios::binary) << bytes;
  fs::rename(fresh, file);
}

std::string OutcomeList(const std::vector<Outcome>& outcomes) {
  std::string list;
  for (const Outcome& o : outcomes) list += "\n  exit " + std::to_string(o.exit_code) + " with \"" + o.final_text + "\"";
  return list;
}

std::string Dump(const std::string& screen) {
  std::string out;
  for (size_t row = 0; row + 80 <= screen.size(); row += 80) {
    std::string line = screen.substr(row, 80);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += "|" + line + "\n";
  }
  return out;
}

// The checks every run must pass, then one of the case's acceptable outcomes.
void ExpectSoundEnd(const ChildRun& run, const char* what, const std::vector<Outcome>& acceptable, uint32_t lines) {
  ASSERT_TRUE(run.reported) << what << ": " << run.failure;
  EXPECT_TRUE(run.internal_error.empty()) << what << ": " << run.internal_error;
  EXPECT_FALSE(run.input_exhausted) << what << ": the program still waits for input";
  EXPECT_EQ(run.xms_blocks_at_end, 0u) << what << ": extended memory still held";
  EXPECT_EQ(run.leaked_descriptors, 0) << what << ": host files left open";
  if (run.exit_code == 0 && run.view_mode == 2) {
    EXPECT_EQ(run.total_rows, run.line_count) << what << ": the image's rows against the first pass's lines";
  }
  if (lines != 0) {
    EXPECT_EQ(run.line_count, lines) << what;
  }
  bool matched = false;
  for (const Outcome& o : acceptable) {
    if (run.exit_code != o.exit_code || run.final_screen.find(o.final_text) == std::string::npos) continue;
    bool shown = o.shown_text.empty();
    for (const std::string& frame : run.frames) shown = shown || frame.find(o.shown_text) != std::string::npos;
    if (shown) matched = true;
  }
  EXPECT_TRUE(matched) << what << ": exit " << run.exit_code << ", expected one of" << OutcomeList(acceptable)
                       << "\nfinal screen:\n" << Dump(run.final_screen)
                       << (run.frames.empty() ? "" : "first frame:\n" + Dump(run.frames.front()));
}

void RunCase(const Case& c) {
  TempDir dir;
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"TEXTE.TXT"};
  c.prepare(Stage{dir, settings});
  ExpectSoundEnd(RunInChild(settings, c.script, c.seconds), c.what, c.acceptable, c.lines);
}

std::string EveryByteValue() {
  std::string bytes;
  for (int round = 0; round < 64; ++round)
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

TEST(Robustness, BinaryHugeAndOddTextsAreShownOrRefusedByTheProgram) {
  const Case cases[] = {
      {"every byte value, 64 times over",
       [](const Stage& s) { s.dir.Write("TEXTE.TXT", EveryByteValue()); }, {Viewed()}},
      {"a megabyte of 00h, then one of FFh",
       [](const Stage& s) { s.dir.Write("TEXTE.TXT", std::string(1 << 20, '\0') + std::string(1 << 20, '\xFF')); },
       {Viewed()}},
      // 80 letters, then lines of the mark and 79 letters: 1 + 19,999,920 / 79 rounded up.
      {"a single line of 20,000,000 letters",
       [](const Stage& s) { s.dir.Write("TEXTE.TXT", Repeated("abcdefghijklmnopqrstuvwxyz", 20'000'000)); },
       {Viewed()}, 253'165},
      {"20,000,000 line ends",
       [](const Stage& s) { s.dir.Write("TEXTE.TXT", std::string(20'000'000, '\n')); },
       {Refused(1, "(3125001 Ko recquis contre 1048576 Ko disponnibles)")}},
      {"a sparse file of 4 GiB and 100 bytes, 100 in 32 bits",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", "");
         fs::resize_file(s.File("TEXTE.TXT"), (uint64_t{1} << 32) + 100);
       },
       {Refused(1, kTooLarge)}},
      {"CR alone and mixed line ends",
       [](const Stage& s) { s.dir.Write("TEXTE.TXT", "un\r\ndeux\ntrois\rquatre\n\rcinq\r\r\nsix\n" + Lines(30, "x")); },
       {Viewed(TopRows({"un", "deux", "trois", "uatre", "", "inq", "", "six", "x"}))}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Robustness, AFileThatChangesWhileItIsReadEndsInTheProgramsOwnReport) {
  const std::string letters = std::string(8000, 'a');
  const Case cases[] = {
      {"grows between the passes",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(40, "ligne"));
         s.AtOpen(4, [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << Lines(40, "en plus"); });
       },
       {Viewed()}, 40},
      // 102 lines need a block of 16 KB; 8000 line ends in the same bytes overrun it at row 103.
      {"rewritten with more lines between the passes",
       [letters](const Stage& s) {
         s.dir.Write("TEXTE.TXT", letters);
         s.AtOpen(4, [](const fs::path& f) { Rewrite(f, std::string(8000, '\n')); });
       },
       {Refused(1, "Erreur lors de la copie d'une ligne de texte dans le tampon (n°A7h) :")}},
      {"shrinks between the passes",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(40, "ligne"));
         s.AtOpen(4, [](const fs::path& f) { fs::resize_file(f, 100); });
       },
       {Refused(100, kShortRead)}},
      {"cut short past the view's first block",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(20'000, "ligne"));
         s.AtOpen(4, [](const fs::path& f) { fs::resize_file(f, 100'000); });
       },
       {Refused(100, kShortRead)}},
      {"replaced by a shorter file between the passes",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(40, "ligne"));
         s.AtOpen(3, [](const fs::path& f) { ReplaceWith(f, "court\r\n"); });
       },
       {Refused(100, kShortRead)}},
      {"emptied between the probes and the view",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(5, "ligne"));
         s.AtOpen(3, [](const fs::path& f) { fs::resize_file(f, 0); });
       },
       {Viewed(), Refused(1, kEmptyFile)}, 0, Script().Keys("Escape", "Escape"), 20},
      {"replaced by a directory between the probes and the open",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(5, "ligne"));
         s.AtOpen(2, [](const fs::path& f) {
           fs::remove(f);
           fs::create_directory(f);
         });
       },
       {Refused(5, "Accès refusé (protection contre écriture, par exemple).")}},
      {"grown past the limit between the probes and the open",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", Lines(5, "ligne"));
         s.AtOpen(2, [](const fs::path& f) { fs::resize_file(f, 25'000'000); });
       },
       {Refused(1, "Rq: Ce fichier a une taille d'au moins 24414 Ko.")}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Robustness, NamesOfWhatIsNoPlainFileAreRefused) {
  const Case cases[] = {
      {"a directory",
       [](const Stage& s) {
         s.dir.MakeDirectory("DOSSIER");
         s.Name("DOSSIER");
       },
       {Refused(1, "Le fichier nommée \"DOSSIER\" est introuvable !")}},
      {"a FIFO",
       [](const Stage& s) {
         ASSERT_EQ(mkfifo(s.File("TUBE").c_str(), 0644), 0);
         s.Name("TUBE");
       },
       {Refused(1, kNotFound), Refused(1, kEmptyFile)}, 0, Script().Keys("Escape"), 20},
      {"the device /dev/zero",
       [](const Stage& s) {
         s.settings.drives = {{'C', "/"}};
         s.Name("C:\\DEV\\ZERO");
       },
       {Refused(1, kNotFound), Refused(1, kEmptyFile)}, 0, Script().Keys("Escape"), 20},
      {"a dangling symbolic link",
       [](const Stage& s) {
         fs::create_symlink(s.File("NULLE-PART.TXT"), s.File("LIEN.TXT"));
         s.Name("LIEN.TXT");
       },
       {Refused(1, "Le fichier nommée \"LIEN.TXT\" est introuvable !")}},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(Robustness, AFileTheUserMayNotReadIsNotFound) {
  TempDir dir;
  dir.Write("SECRET.TXT", "rien à voir\r\n");
  fs::permissions(dir.path() / "SECRET.TXT", fs::perms::none);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"SECRET.TXT"};
  const ChildRun run = RunInChild(settings, Script().Keys("Escape"), 20, /*as_nobody=*/true);
  if (run.identity_refused) GTEST_SKIP() << "running as root and unable to become the user nobody, for whom permissions bind";
  ExpectSoundEnd(run, "an unreadable file", {Refused(1, "Le fichier nommée \"SECRET.TXT\" est introuvable !")}, 0);
}

TEST(Robustness, LongOddAndManyNamesReachTheRightFileOrItsRefusal) {
  const std::string name79 = std::string(75, 'A') + ".TXT";
  const std::string name80 = std::string(76, 'B') + ".TXT";
  const std::string name255 = std::string(251, 'C') + ".TXT";
  const Case cases[] = {
      {"a name of 79 characters",
       [name79](const Stage& s) {
         s.dir.Write(name79, "soixante-dix-neuf\r\n");
         s.Name(name79);
       },
       {Viewed("soixante-dix-neuf")}},
      {"a name of 80 characters opens whole, not the file of its first 79",
       [name80](const Stage& s) {
         s.dir.Write(name80, "quatre-vingts\r\n");
         s.dir.Write(name80.substr(0, 79), "les 79 premiers\r\n");
         s.Name(name80);
       },
       {Viewed("quatre-vingts")}},
      {"a name of 255 characters opens",
       [name255](const Stage& s) {
         s.dir.Write(name255, "deux cent cinquante-cinq\r\n");
         s.Name(name255);
       },
       {Viewed("deux cent cinquante-cinq")}},
      {"a missing name of 255 characters is named whole in the refusal",
       [name255](const Stage& s) { s.Name(name255); },
       {Refused(1, "Le fichier nommée \"" + name255 + "\" est introuvable !")}},
      {"a name with UTF-8 letters",
       [](const Stage& s) {
         s.dir.Write("été.txt", "contenu du fichier accentue\r\n");
         s.Name("été.txt");
       },
       {Viewed("contenu du fichier accentue")}},
      {"a missing name with UTF-8 letters",
       [](const Stage& s) { s.Name("absent-été.txt"); },
       {Refused(1, "Le fichier nommée \"absent-été.txt\" est introuvable !")}},
      {"a neighbour whose name is not UTF-8",
       [](const Stage& s) {
         s.dir.Write("\xFF\xFE.txt", "voisin\r\n");
         s.dir.Write("texte.txt", "le bon fichier\r\n");
       },
       {Viewed("le bon fichier")}},
      {"an argument that is not UTF-8 (its byte read as '?') opens no other file",
       [](const Stage& s) {
         s.dir.Write("A.TXT", "leurre\r\n");
         s.Name("\xFF.TXT");
       },
       {Refused(1, "Le fichier nommée \"?.TXT\" est introuvable !")}},
      {"a name with a wildcard opens no file",
       [](const Stage& s) {
         s.dir.Write("A.TXT", "leurre\r\n");
         s.Name("*.TXT");
       },
       {Refused(1, "Le fichier nommée \"*.TXT\" est introuvable !")}},
      {"an empty argument asks for the name",
       [](const Stage& s) { s.Name(""); },
       {Refused(0, "Entrez le nom du fichier texte que vous voulez lire (entrée pour quitter) :")}, 0,
       Script().Keys("Enter")},
      {"many arguments: the first names the file",
       [](const Stage& s) {
         s.dir.Write("TEXTE.TXT", "le premier argument\r\n");
         s.settings.arguments = {"TEXTE.TXT"};
         for (int k = 0; k < 300; ++k) s.settings.arguments.push_back("AUTRE" + std::to_string(k) + ".TXT");
       },
       {Viewed("le premier argument")}},
  };
  for (const Case& c : cases) RunCase(c);
}

// ---------------------------------------------------------------------------------------------
// A host short of threads or memory: helper threads that cannot start leave their work to the
// threads there are, and host memory that runs out is the PC's own XMS or DOS failure.

// French prose of `bytes` bytes and more, in UTF-8 or in code page 850.
std::string Prose(bool utf8, size_t bytes) {
  const std::string line = utf8 ? "Le cœur léger, l'été à Noël — « déjà vu », dit-il à l'élève.\r\n"
                                : "Le c\x9Cur l\x82ger, l'\x82t\x82 \x85 No\x89l, \xAE d\x82j\x85 vu \xAF.\r\n";
  return Repeated(line, bytes);
}

const std::vector<Outcome> kShortOfMemory = {
    Viewed(), Refused(1, "Pas assez de mémoire XMS libre pour allouer le bloc demandé"),
    Refused(8, "Erreur d'exécution 8.")};

// Runs the program on TEXTE.TXT within `limits`; its exit code, or -1 when it could not become
// nobody.
int RunShort(const TempDir& dir, const ChildLimits& limits, bool as_nobody, const std::vector<Outcome>& acceptable,
             const std::string& what) {
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"TEXTE.TXT"};
  const ChildRun run = RunInChild(settings, Script().Keys("End", "Escape", "Escape", "Escape"), 60, as_nobody, limits);
  if (run.identity_refused) return -1;
  ExpectSoundEnd(run, what.c_str(), acceptable, 0);
  return run.exit_code;
}

TEST(ShortHost, HelperThreadsThatCannotStartLeaveTheSameView) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // 9 MB of UTF-8: converted in pieces side by side, into an image of a mapped block.
  dir.Write("TEXTE.TXT", Prose(true, 9'000'000));
  fs::permissions(dir.path() / "TEXTE.TXT", fs::perms::owner_all | fs::perms::others_read);
  // The nobody user's processes and threads: 1 lets no thread start, more let a few.
  for (uint64_t processes : {1, 2, 3, 5}) {
    const std::string what = "at most " + std::to_string(processes) + " processes and threads";
    if (RunShort(dir, ChildLimits{.processes = processes}, true, {Viewed("Le c£ur léger")}, what) < 0)
      GTEST_SKIP() << "unable to become the user nobody, for whom the process limit binds";
  }
}

TEST(ShortHost, AnAddressSpaceLimitEndsInTheViewOrThePCsOwnReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit on the address space";
#endif
  // A megabyte at a time from room for the PC alone (its megabyte of conventional memory) to
  // room for everything; 8 MB at a time for 9 MB of UTF-8, converted in pieces side by side.
  // Once a run has room for the view, every larger limit gives it too.
  struct Sweep {
    bool utf8;
    size_t bytes;
    uint64_t step, last;
  } sweeps[] = {{false, 1'000'000, 1u << 20, 40u << 20}, {false, 3'000'000, 1u << 20, 40u << 20},
                {true, 1'000'000, 1u << 20, 40u << 20}, {true, 3'000'000, 1u << 20, 40u << 20},
                {true, 9'000'000, 8u << 20, 200u << 20}};
  for (const Sweep& sweep : sweeps) {
    TempDir dir;
    dir.Write("TEXTE.TXT", Prose(sweep.utf8, sweep.bytes));
    bool viewed = false;
    for (uint64_t growth = 2u << 20; growth <= sweep.last; growth += sweep.step) {
      const std::string what = std::string(sweep.utf8 ? "UTF-8" : "code page 850") + ", " + std::to_string(sweep.bytes) +
                               " bytes, address space growth " + std::to_string(growth >> 20) + " MB";
      const int exit_code = RunShort(dir, ChildLimits{.address_space_growth = growth}, false, kShortOfMemory, what);
      EXPECT_FALSE(viewed && exit_code != 0) << what << ": refused, where a smaller limit gave the view";
      viewed = viewed || exit_code == 0;
    }
    EXPECT_TRUE(viewed) << "no limit gave the view of " << sweep.bytes << " bytes";
  }
}

// The feuilloir executable in a terminal of its own (a pseudo-terminal it controls), its address
// space limited to `limit` bytes, on `text` named or given on standard input; an Escape is
// typed every 50 ms until it ends. Its exit status (-1 when it could not be started) and all it
// wrote.
struct LimitedRun {
  int status = -1;
  std::string output;
};

LimitedRun RunExecutableWithin(uint64_t limit, const fs::path& text, bool from_input,
                               const char* argument = nullptr) {
  LimitedRun run;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return run;
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (from_input) {
      int input = open(text.c_str(), O_RDONLY);
      if (input < 0 || dup2(input, STDIN_FILENO) < 0) _exit(126);
    }
    const std::string name = text.string();
    const char* arg = argument != nullptr ? argument : from_input ? "-" : name.c_str();
    rlimit space = {static_cast<rlim_t>(limit), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &space);
    execl(FEUILLOIR_BINARY, FEUILLOIR_BINARY, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto next_key = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline) kill(child, SIGKILL);
    if (now > next_key) {
      const ssize_t typed = write(terminal, "\x1b", 1);
      (void)typed;
      next_key = now + std::chrono::milliseconds(50);
    }
    pollfd in = {terminal, POLLIN, 0};
    if (poll(&in, 1, 10) > 0) {
      char bytes[4096];
      const ssize_t got = read(terminal, bytes, sizeof bytes);
      if (got > 0) run.output.append(bytes, static_cast<size_t>(got));
    }
  }
  for (char bytes[4096];;) {
    const ssize_t got = read(terminal, bytes, sizeof bytes);
    if (got <= 0) break;
    run.output.append(bytes, static_cast<size_t>(got));
  }
  close(terminal);
  run.status = status;
  return run;
}

// From the smallest address-space limit at which the executable can be loaded upward, every run
// ends by itself in the program's view or its own report (its run-time error 8 when its heap
// cannot be had), or in the host's one French line (exit 125):
// never an uncaught exception or a fault, with the text named and on standard input alike.
TEST(ShortHost, TheExecutableAtEveryAddressSpaceLimitEndsInItsOwnWords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a limit on the address space";
#endif
  TempDir dir;
  dir.Write("TEXTE.TXT", Prose(true, 200'000));
  const fs::path text = dir.path() / "TEXTE.TXT";
  // The loader's floor: the smallest limit (to 4 KB) at which --version runs.
  uint64_t low = 1u << 20, high = 256u << 20;
  auto loads = [&](uint64_t limit) {
    LimitedRun run = RunExecutableWithin(limit, text, false, "--version");
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
  };
  ASSERT_TRUE(loads(high));
  while (high - low > 4096) {
    const uint64_t middle = (low + high) / 2 / 4096 * 4096;
    (loads(middle) ? high : low) = middle;
  }
  const uint64_t floor = high;
  for (bool from_input : {false, true}) {
    bool viewed = false;
    // Every 8 KB for the first 256 KB above the floor, then every 512 KB up to 40 MB more.
    for (uint64_t above = 0; above <= (40u << 20); above += above < (256u << 10) ? 8u << 10 : 512u << 10) {
      const std::string what = std::string(from_input ? "standard input" : "named file") + ", limit " +
                               std::to_string((floor + above) >> 10) + " KB (floor + " + std::to_string(above >> 10) + " KB)";
      const LimitedRun run = RunExecutableWithin(floor + above, text, from_input);
      ASSERT_TRUE(WIFEXITED(run.status)) << what << ": ended by signal " << WTERMSIG(run.status) << "\n" << run.output;
      const int code = WEXITSTATUS(run.status);
      EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << what << "\n" << run.output;
      if (code == 125) {
        EXPECT_NE(run.output.find("feuilloir : "), std::string::npos) << what << "\n" << run.output;
      } else {
        EXPECT_LT(code, 125) << what << ": not the program's own exit code\n" << run.output;
      }
      EXPECT_FALSE(viewed && code != 0) << what << ": refused, where a smaller limit gave the view";
      viewed = viewed || code == 0;
    }
    EXPECT_TRUE(viewed) << (from_input ? "standard input" : "named file") << ": no limit gave the view";
  }
}

// ---------------------------------------------------------------------------------------------
// The fuzz targets' seeds and kept crashing inputs.

TEST(FuzzInputs, SeedsAndKeptCrashesKeepEveryProperty) {
  struct Target {
    const char* name;
    std::string (*violation)(const fs::path&, const uint8_t*, size_t);
  } targets[] = {{"splitter_fuzz", fuzzing::SplitterViolation},
                 {"whole_run_fuzz", fuzzing::WholeRunViolation},
                 {"utf8_text_fuzz", fuzzing::Utf8TextViolation},
                 {"terminal_input_fuzz", fuzzing::TerminalInputViolation}};
  const fs::path root = fs::path(FEUILLOIR_SOURCE_DIR) / "fuzz";
  int replayed = 0;
  for (const Target& target : targets) {
    for (const char* kind : {"corpus", "regressions"}) {
      const fs::path inputs = root / kind / target.name;
      if (!fs::is_directory(inputs)) continue;
      for (const auto& entry : fs::directory_iterator(inputs)) {
        const std::string bytes = ReadHostFile(entry.path());
        TempDir dir;
        EXPECT_EQ(target.violation(dir.path(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, 0) << "no seed found under " << root;
}

}  // namespace
