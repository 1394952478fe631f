// `feuilloir --help` and `feuilloir --version`: answered by the executable itself, on standard
// output, without a terminal; any other command line goes to the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

struct Answer {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the executable with `arguments`, standard input from /dev/null, standard output into
// `out_path` (a file of `dir` when empty) and standard error into a file of `dir`, in a session
// of its own: without a controlling terminal, so that it never takes the one of the test run.
Answer RunFeuilloir(const std::vector<std::string>& arguments, const TempDir& dir, std::string out_path = "") {
  if (out_path.empty()) out_path = (dir.path() / "out").string();
  const std::string err_path = (dir.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv = {const_cast<char*>(FEUILLOIR_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  Answer answer;
  pid_t pid = 0;
  if (posix_spawn(&pid, FEUILLOIR_BINARY, &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) answer.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (out_path != "/dev/full") answer.out = ReadWhole(out_path);
  answer.err = ReadWhole(err_path);
  return answer;
}

// The version the credits screen shows, "Feuilloir v" and the version on its top row.
std::string CreditsVersion() {
  TempDir dir;
  dir.Write("NOTE.TXT", "Bonjour\r\n");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"NOTE.TXT"};
  HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
  const std::string top = RowTrimmed(run.final_screen, 0);
  const std::string label = "Feuilloir v";
  return top.rfind(label, 0) == 0 ? top.substr(label.size()) : "(credits: " + top + ")";
}

TEST(HostOptions, HelpInFrenchOnStandardOutputWithoutTouchingTheTerminal) {
  TempDir dir;
  Answer help = RunFeuilloir({"--help"}, dir);
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Utilisation : feuilloir [FICHIER | -]\n", 0), 0u) << help.out;
  for (const char* told : {"Échap", "Espace", "Ctrl+C", "Codes de sortie", "FEUILLOIR_UTF8", "FEUILLOIR_COULEURS", "ESCDELAY",
                           "entrée standard"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
  EXPECT_EQ(help.out.find('\x1b'), std::string::npos) << "no terminal sequence";
}

TEST(HostOptions, VersionIsTheOneTheCreditsShow) {
  TempDir dir;
  Answer version = RunFeuilloir({"--version"}, dir);
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "Feuilloir " + CreditsVersion() + "\n");
}

TEST(HostOptions, AnOptionThatCannotBeWrittenIsTheHostsFailure) {
  TempDir dir;
  Answer help = RunFeuilloir({"--help"}, dir, "/dev/full");
  EXPECT_EQ(help.exit_code, 125);
  EXPECT_EQ(help.err, "feuilloir : impossible d'écrire sur la sortie standard.\n");
}

// Only the option alone is the host's; the program is then started, which needs a terminal.
// ("-" reads standard input first, which is empty here.)
TEST(HostOptions, AnyOtherCommandLineIsTheProgramsOwn) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help", "NOTE.TXT"}, {"NOTE.TXT", "--version"}, {"./--help"}, {"-h"}, {"--HELP"}, {"--versio"}, {""}, {"-"},
  };
  for (const std::vector<std::string>& arguments : command_lines) {
    TempDir dir;
    Answer answer = RunFeuilloir(arguments, dir);
    EXPECT_EQ(answer.exit_code, 125) << arguments[0];
    EXPECT_EQ(answer.out, "") << arguments[0];
    EXPECT_EQ(answer.err, "feuilloir : aucun terminal pour l'écran et les touches ; lancez Feuilloir depuis un terminal.\n")
        << arguments[0];
  }
}

}  // namespace
