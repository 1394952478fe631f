// Names as today's users give them, through whole runs over real directories: each host
// argument whole, names of any length up to a program text's, letters code page 850 lacks, any
// current directory, and a drive-relative name on a second drive. Each case opens the file it
// names, or is refused as not found; never another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

const std::string kCredits = "Créateur: ";

// A run of the program as the terminal host starts it: C: is the host's root, the current
// directory a host directory, the name one host argument.
struct NameRun {
  const TempDir& dir;
  fs::path current;            // the host's current directory (default: the temporary directory)
  std::string argument;        // the name, as the user gives it
  MachineSettings settings{};  // filled in by Run
};

// The screen's text, its 25 rows joined.
std::string ScreenText(const ScreenState& screen) {
  std::string text;
  for (int row = 0; row < 25; ++row) text += RowTrimmed(screen, row) + "\n";
  return text;
}

// True when some frame of the run showed `text`.
bool Showed(const HeadlessRun& run, const std::string& text) {
  for (const ScreenState& frame : run.frames)
    if (ScreenText(frame).find(text) != std::string::npos) return true;
  return false;
}

HeadlessRun Run(NameRun& r) {
  r.settings.drives = {{'C', "/"}};
  r.settings.current_directory = (r.current.empty() ? r.dir.path() : r.current).string();
  r.settings.arguments = {r.argument};
  return RunHeadless(r.settings, Script().Keys("Escape"));
}

// A directory path below `base` longer than `length` characters, made of components of 50.
fs::path DeepDirectory(const fs::path& base, size_t length) {
  fs::path deep = base;
  for (char letter = 'a'; deep.string().size() <= length; ++letter) deep /= std::string(50, letter);
  fs::create_directories(deep);
  return deep;
}

struct Case {
  const char* what;
  // Makes the files and sets the current directory and the argument.
  std::function<void(NameRun&)> prepare;
  // The text the view must show; empty for a name refused as not found.
  std::string shown;
};

void ExpectCase(const Case& c) {
  TempDir dir;
  NameRun r{dir, {}, {}};
  c.prepare(r);
  HeadlessRun run = Run(r);
  ASSERT_TRUE(run.outcome.internal_error.empty()) << c.what << ": " << run.outcome.internal_error;
  const std::string final_text = ScreenText(run.final_screen);
  if (!c.shown.empty()) {
    EXPECT_EQ(run.outcome.exit_code, 0) << c.what << "\n" << final_text;
    EXPECT_TRUE(Showed(run, c.shown)) << c.what << ": \"" << c.shown << "\" not shown\n"
                                      << (run.frames.empty() ? final_text : ScreenText(run.frames.front()));
    EXPECT_NE(final_text.find(kCredits), std::string::npos) << c.what;
  } else {
    EXPECT_EQ(run.outcome.exit_code, 1) << c.what << "\n" << final_text;
    EXPECT_NE(final_text.find("\" est introuvable !"), std::string::npos) << c.what << "\n" << final_text;
  }
}

// A relative name of exactly `length` characters below the temporary directory: directories of
// up to 50 letters, then the file.
std::string NameOfLength(size_t length) {
  std::string name;
  for (char letter = 'a'; name.size() + 51 + 8 < length; ++letter) name += std::string(50, letter) + "/";
  name += std::string(length - name.size() - 4, 'f') + ".txt";
  return name;
}

}  // namespace

TEST(HostNames, EachArgumentIsOneWholeNameOfAnyLengthAProgramTextHolds) {
  const Case cases[] = {
      {"a name with blanks",
       [](NameRun& r) {
         r.dir.Write("mon texte.txt", "texte aux blancs\r\n");
         r.dir.Write("mon", "le mauvais fichier\r\n");
         r.argument = "mon texte.txt";
       },
       "texte aux blancs"},
      {"a name with a tab",
       [](NameRun& r) {
         r.dir.Write("deux\tparties.txt", "texte au tabulateur\r\n");
         r.argument = "deux\tparties.txt";
       },
       "texte au tabulateur"},
      {"a name of 80 characters",
       [](NameRun& r) {
         r.argument = NameOfLength(80);
         r.dir.Write(r.argument, "quatre-vingts\r\n");
       },
       "quatre-vingts"},
      {"a name of 120 characters",
       [](NameRun& r) {
         r.argument = NameOfLength(120);
         r.dir.Write(r.argument, "cent vingt\r\n");
       },
       "cent vingt"},
      {"a name of 255 characters",
       [](NameRun& r) {
         r.argument = NameOfLength(255);
         r.dir.Write(r.argument, "deux cent cinquante-cinq\r\n");
       },
       "deux cent cinquante-cinq"},
      {"a name whose first 79 characters name another file",
       [](NameRun& r) {
         const std::string prefix = std::string(75, 'p') + ".txt";
         r.dir.Write(prefix, "les 79 premiers\r\n");
         r.argument = prefix + "-suite.txt";
         r.dir.Write(r.argument, "le nom entier\r\n");
       },
       "le nom entier"},
      {"a name longer than a program text is not found, even where its first 255 characters "
       "name a file",
       [](NameRun& r) {
         const std::string name = NameOfLength(300);
         r.dir.Write(name, "trois cents\r\n");
         r.dir.Write(name.substr(0, 255), "les 255 premiers\r\n");
         r.argument = name;
       },
       ""},
      {"a name with the euro sign",
       [](NameRun& r) {
         r.dir.Write("prix-€.txt", "les prix\r\n");
         r.dir.Write("prix-E.txt", "un autre prix\r\n");
         r.argument = "prix-€.txt";
       },
       "les prix"},
      {"letters code page 850 lacks name their own file, not one whose name holds a question mark",
       [](NameRun& r) {
         r.dir.Write("Œuvres/notes.txt", "les oeuvres\r\n");
         r.dir.Write("?uvres/notes.txt", "le leurre\r\n");
         r.argument = "Œuvres/notes.txt";
       },
       "les oeuvres"},
      {"a missing name with letters code page 850 lacks is refused",
       [](NameRun& r) {
         r.dir.Write("?uvres.txt", "le leurre\r\n");
         r.argument = "Œuvres.txt";
       },
       ""},
  };
  for (const Case& c : cases) ExpectCase(c);
}

TEST(HostNames, AnyCurrentDirectoryLetsRelativeParentAndAbsoluteNamesOpen) {
  // Current directories whose names code page 850 cannot hold, and one longer than a program
  // text; in each, the file is named relatively, through .., and absolutely.
  const std::string directories[] = {"Œuvres", "日本", "e\xCC\x81t\xC3\xA9", ""};
  for (const std::string& name : directories) {
    for (const char* form : {"plain", "dot", "parent", "absolute", "absolute elsewhere"}) {
      const std::string what = std::string(name.empty() ? "a deep directory" : name) + ", " + form;
      Case c{what.c_str(),
             [&](NameRun& r) {
               r.current = name.empty() ? DeepDirectory(r.dir.path(), 300) : r.dir.MakeDirectory(name);
               std::ofstream(r.current / "notes.txt") << "les notes\r\n";
               r.dir.Write("ailleurs/autre.txt", "les notes d'ailleurs\r\n");
               const std::string form_name = form;
               if (form_name == "plain") r.argument = "notes.txt";
               if (form_name == "dot") r.argument = "./notes.txt";
               if (form_name == "parent") r.argument = "../" + r.current.filename().string() + "/notes.txt";
               if (form_name == "absolute") r.argument = (r.current / "notes.txt").string();
               if (form_name == "absolute elsewhere") r.argument = (r.dir.path() / "ailleurs/autre.txt").string();
             },
             std::string(form) == "absolute elsewhere" ? "les notes d'ailleurs" : "les notes"};
      // A file below a directory longer than a program text cannot be named absolutely.
      if (name.empty() && std::string(form) == "absolute") c.shown = "";
      ExpectCase(c);
    }
  }
}

TEST(HostNames, ADriveRelativeNameOnASecondDriveOpensFromThatDrivesDirectory) {
  TempDir c_drive, d_drive;
  c_drive.MakeDirectory("TRAVAIL");
  d_drive.Write("SOUS/X.TXT", "sur le lecteur D\r\n");
  d_drive.Write("SOUS/SOUS/X.TXT", "un niveau trop bas\r\n");
  for (const char* name : {"D:SOUS\\X.TXT", "D:\\SOUS\\X.TXT", "D:SOUS/X.TXT"}) {
    MachineSettings settings = SettingsWithDriveC(c_drive.path());
    settings.drives['D'] = d_drive.path().string();
    settings.current_directory = (c_drive.path() / "TRAVAIL").string();
    settings.arguments = {name};
    HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
    EXPECT_EQ(run.outcome.exit_code, 0) << name << "\n" << ScreenText(run.final_screen);
    EXPECT_TRUE(Showed(run, "sur le lecteur D")) << name;
  }
}
