// The DOS build under DOSBox: scripts/build-dos makes FEUILLO.COM and the PILOTE.COM driver,
// PILOTE runs the program with scripted keys and mouse buttons, and every case must end as
// the same scenario ends on the virtual PC: the same frames at the input waits, the same final
// screen, exit code, standard output, the same XMS calls, and no XMS block left behind.
// DOSBox's XMS driver is an XMS 3.0 driver (88h and 89h included) of at most 63 MB; PILOTE
// can show it to the program as a 2.0 driver. Skipped when dosbox is not
// installed (scripts/test installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "headless_host.h"
#include "machine_run.h"
#include "program_text.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

struct DosCase {
  const char* name;
  std::vector<std::string> arguments;
  Script script;
  int mouse = 0;             // 0 no driver, 1 a driver without a mouse, 2 a mouse
  bool redirected = false;   // standard output to a file
  int xms_left_kb = -1;      // -1 all free extended memory stays free; else the KB left free
  int exit_code;             // as the headless run must also end
  std::string final_text;    // a text the final screen shows
  bool loads_font = false;   // the program's font is in effect at a wait
  uint16_t xms_version = 0;  // the XMS version the driver shows; 0: its own (3.00 on both)
  std::string before;        // DOS commands run before the case, one a line
  std::string program = "C:\\FEUILLO.COM";  // the program PILOTE runs
};

struct DosDump {
  bool read = false;
  int exit_code = -1;
  bool script_used_up = false;
  bool frames_dropped = false;
  int xms_blocks_left = 0;
  uint16_t xms_calls[256] = {};  // the program's XMS calls, by function
  std::vector<ScreenState> frames;
  ScreenState final_screen{};
  std::string standard_output;
};

constexpr size_t kRecordBytes = kScreenBytes + 8 + 4096;
constexpr size_t kHeaderBytes = 12 + 2 * 256;  // the figures, then the XMS call counts

// CRTC cursor start and end after INT 10h mode 3: DOSBox's BIOS and the virtual PC's (the VGA
// BIOS's 13-14) differ by one scan line.
constexpr uint8_t kDosBoxModeSetCursor[2] = {0x0E, 0x0F};
constexpr uint8_t kVirtualPcModeSetCursor[2] = {0x0D, 0x0E};

ScreenState StateOfRecord(const std::string& bytes, size_t at) {
  ScreenState s{};
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  std::copy(p, p + kScreenBytes, s.cells);
  p += kScreenBytes;
  s.cursor_location = static_cast<uint16_t>(p[0] | p[1] << 8);
  s.cursor_start = p[2];
  s.cursor_end = p[3];
  s.blink_enabled = p[4] != 0;
  s.display_enabled = p[5] != 0;
  std::copy(p + 8, p + 8 + 4096, s.font);
  return s;
}

DosDump ParseDump(const fs::path& dump_path, const fs::path& output_path) {
  DosDump dump;
  std::string bytes = ReadHostFile(dump_path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "FDMP") != 0) return dump;
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  int frames = h[8] | h[9] << 8;
  if (bytes.size() != kHeaderBytes + kRecordBytes * (frames + 1)) return dump;
  dump.read = true;
  dump.exit_code = h[5] == 0xEE ? -2 : h[4];
  dump.script_used_up = h[6] != 0;
  dump.frames_dropped = h[7] != 0;
  dump.xms_blocks_left = h[10] | h[11] << 8;
  for (int f = 0; f < 256; ++f) dump.xms_calls[f] = static_cast<uint16_t>(h[12 + 2 * f] | h[13 + 2 * f] << 8);
  for (int i = 0; i < frames; ++i) dump.frames.push_back(StateOfRecord(bytes, kHeaderBytes + kRecordBytes * i));
  dump.final_screen = StateOfRecord(bytes, kHeaderBytes + kRecordBytes * frames);
  if (fs::exists(output_path)) dump.standard_output = ReadHostFile(output_path);
  return dump;
}

// PILOTE's case file (see tests/dos/pilote.cpp).
std::string CaseFile(const DosCase& c) {
  std::string bytes;
  auto byte = [&](int v) { bytes += static_cast<char>(v & 0xFF); };
  auto word = [&](int v) { byte(v); byte(v >> 8); };
  auto text = [&](const std::string& t) { byte(static_cast<int>(t.size())); bytes += t; };
  byte(c.mouse);
  word(0xFFFF);
  word(c.xms_left_kb < 0 ? 0xFFFF : c.xms_left_kb);
  word(c.xms_version);
  text(c.program);
  std::string tail;
  for (const std::string& argument : c.arguments) tail += " " + Cp850(argument);
  text(tail);
  word(static_cast<int>(c.script.events.size()));
  for (const HostEvent& e : c.script.events) {
    byte(e.kind == HostEvent::kKey ? 0 : e.down ? 1 : 2);
    word(e.kind == HostEvent::kKey ? e.key_word : e.button);
  }
  return bytes;
}

MachineSettings HostedSettings(const DosCase& c, const fs::path& drive, bool xms) {
  MachineSettings settings = SettingsWithDriveC(drive);
  settings.arguments = c.arguments;
  settings.mouse_driver_installed = c.mouse != 0;
  settings.mouse_connected = c.mouse == 2;
  settings.stdout_redirected = c.redirected;
  settings.xms_installed = xms;
  if (c.xms_left_kb >= 0) settings.xms_total_kb = static_cast<uint32_t>(c.xms_left_kb);
  if (c.xms_version != 0) settings.xms_version = c.xms_version;
  return settings;
}

// Builds the two .COM files once per test process; empty when the build failed.
const fs::path& DosBuild(std::string& log) {
  static const TempDir place;
  static const fs::path out = place.path() / "build";
  static const bool built = [] {
    std::string command = std::string("'") + FEUILLOIR_SOURCE_DIR + "/scripts/build-dos' '" + out.string() +
                          "' >'" + (place.path() / "build.log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }();
  static const fs::path none;
  log = ReadHostFile(place.path() / "build.log");
  return built ? out : none;
}

// Runs the cases in one DOSBox start; gives one dump per case, or nothing when skipped.
std::vector<DosDump> RunInDosBox(const std::vector<DosCase>& cases, const TempDir& drive, bool xms,
                                 bool& skipped) {
  skipped = false;
  std::string log;
  const fs::path& build = DosBuild(log);
  if (build.empty()) {
    ADD_FAILURE() << "scripts/build-dos failed:\n" << log;
    return {};
  }
  fs::copy_file(build / "FEUILLO.COM", drive.path() / "FEUILLO.COM", fs::copy_options::overwrite_existing);
  fs::copy_file(build / "PILOTE.COM", drive.path() / "PILOTE.COM", fs::copy_options::overwrite_existing);
  std::string batch = "@ECHO OFF\r\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string n = "T" + std::to_string(i);
    drive.Write(n + ".CAS", CaseFile(cases[i]));
    batch += cases[i].before;
    batch += "PILOTE.COM " + n + ".CAS " + n + ".DMP" + (cases[i].redirected ? " > " + n + ".OUT" : "") + "\r\n";
  }
  batch += "EXIT\r\n";
  drive.Write("CASES.BAT", batch);
  std::string command = std::string("'") + FEUILLOIR_SOURCE_DIR + "/tests/dos/dosbox-run' '" + drive.path().string() +
                        "' CASES.BAT " + (xms ? "xms" : "noxms");
  int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
    skipped = true;
    return {};
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "DOSBox did not run the cases";
  std::vector<DosDump> dumps;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string n = "T" + std::to_string(i);
    dumps.push_back(ParseDump(drive.path() / (n + ".DMP"), drive.path() / (n + ".OUT")));
  }
  return dumps;
}

void ExpectSameScreen(const ScreenState& dos, const ScreenState& hosted, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_TRUE(std::equal(std::begin(dos.cells), std::end(dos.cells), std::begin(hosted.cells)))
      << "DOS:\n" << ScreenDump(dos) << "\nvirtual PC:\n" << ScreenDump(hosted);
  for (int i = 0; i < kScreenCells; ++i) {
    const int column = i % kScreenColumns, row = i / kScreenColumns;
    if (dos.Cell(column, row)[1] != hosted.Cell(column, row)[1]) {
      ADD_FAILURE() << "attribute at column " << column << ", row " << row << ": "
                    << int(dos.Cell(column, row)[1]) << " against " << int(hosted.Cell(column, row)[1]);
      break;
    }
  }
  EXPECT_EQ(dos.cursor_location, hosted.cursor_location);
  // A hidden cursor has no shape to compare; the shape that each machine's mode set leaves
  // counts as the same shape.
  EXPECT_EQ(dos.cursor_start & 0x20, hosted.cursor_start & 0x20) << "cursor on or off";
  const bool both_bios_shapes = dos.cursor_start == kDosBoxModeSetCursor[0] &&
                                dos.cursor_end == kDosBoxModeSetCursor[1] &&
                                hosted.cursor_start == kVirtualPcModeSetCursor[0] &&
                                hosted.cursor_end == kVirtualPcModeSetCursor[1];
  if ((hosted.cursor_start & 0x20) == 0 && !both_bios_shapes) {
    EXPECT_EQ(dos.cursor_start, hosted.cursor_start);
    EXPECT_EQ(dos.cursor_end, hosted.cursor_end);
  }
  EXPECT_EQ(dos.blink_enabled, hosted.blink_enabled);
  EXPECT_EQ(dos.display_enabled, hosted.display_enabled);
  // The adapter's own font differs between machines; the program's font must not.
  if (hosted.user_font) {
    EXPECT_TRUE(std::equal(std::begin(dos.font), std::end(dos.font), std::begin(hosted.font)))
        << "the loaded font differs";
  }
}

void CompareWithHeadless(const std::vector<DosCase>& cases, const std::vector<DosDump>& dumps,
                         const TempDir& drive, bool xms) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const DosCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const DosDump& dos = dumps[i];
    ASSERT_TRUE(dos.read) << "no dump from PILOTE";
    HeadlessRun hosted = RunHeadless(HostedSettings(c, drive.path(), xms), c.script);
    ASSERT_TRUE(hosted.outcome.internal_error.empty()) << hosted.outcome.internal_error;
    EXPECT_EQ(hosted.outcome.exit_code, c.exit_code) << ScreenDump(hosted.final_screen);
    EXPECT_EQ(dos.script_used_up, hosted.outcome.input_exhausted);
    if (!hosted.outcome.input_exhausted) {
      EXPECT_EQ(dos.exit_code, hosted.outcome.exit_code);
    }
    EXPECT_FALSE(dos.frames_dropped);
    EXPECT_EQ(dos.xms_blocks_left, 0);
    for (int f = 0; f < 256; ++f)
      EXPECT_EQ(dos.xms_calls[f], static_cast<uint16_t>(hosted.xms_calls[f])) << "calls of XMS function " << f;
    EXPECT_EQ(dos.standard_output, hosted.standard_output);
    if (c.loads_font) {
      EXPECT_TRUE(std::any_of(hosted.frames.begin(), hosted.frames.end(),
                              [](const ScreenState& s) { return s.user_font; }));
    }
    ASSERT_EQ(dos.frames.size(), hosted.frames.size());
    for (size_t f = 0; f < dos.frames.size(); ++f)
      ExpectSameScreen(dos.frames[f], hosted.frames[f], "frame " + std::to_string(f));
    ExpectSameScreen(dos.final_screen, hosted.final_screen, "final screen");
    if (!c.final_text.empty()) {
      EXPECT_NE(ScreenDump(dos.final_screen).find(c.final_text), std::string::npos) << ScreenDump(dos.final_screen);
    }
  }
}

// The texts of the cases on drive C:.
void WriteTexts(const TempDir& drive) {
  drive.Write("COURT.TXT", "Bonjour,\r\n\tle monde.\r\nTrois lignes.\r\n");
  std::string lines;
  for (int i = 1; i <= 200; ++i) lines += "Ligne " + std::to_string(i) + " du texte.\r\n";
  lines += std::string(90, 'x') + "\r\n";
  drive.Write("LONG.TXT", lines);
  drive.Write("ACCENTS.TXT", "\xC9t\xE9 \xAB d\xE9j\xE0 \xBB\r\n");  // Windows-1252 letters
  drive.Write("VIDE.TXT", "");
  drive.Write("DOSSIER/NOTE.TXT", "Une note.\r\n");
}

TEST(DosBuildTest, RunsAsOnTheVirtualPc) {
  TempDir drive;
  WriteTexts(drive);
  const std::vector<DosCase> cases = {
      {"window view, a key ends it", {"COURT.TXT"}, Script().Keys("Escape"), 0, false, -1, 0, "Feuilloir"},
      {"window view with the program's font", {"ACCENTS.TXT"}, Script().Keys("Enter"), 0, false, -1, 0, "", true},
      {"a click ends the window view", {"COURT.TXT"}, Script().Click(0), 2, false, -1, 0, ""},
      {"a mouse driver without a mouse", {"COURT.TXT"}, Script().Keys("Space"), 1, false, -1, 0, ""},
      {"scroll view on the console", {"LONG.TXT"}, Script().Keys("Down", "PageDown", "End", "Up", "Home", "Escape"),
       0, false, -1, 0, ""},
      {"scroll view, status on redirected output", {"LONG.TXT"}, Script().Keys("PageDown", "Down", "Escape"), 0,
       true, -1, 0, ""},
      {"a missing file is refused", {"ABSENT.TXT"}, Script(), 0, false, -1, 1, "introuvable"},
      {"an empty file is refused", {"VIDE.TXT"}, Script(), 0, false, -1, 1, "taille nulle"},
      {"a missing directory is refused", {"NULLE\\PART.TXT"}, Script(), 0, false, -1, 1, "n'existe pas"},
      {"a missing drive is refused", {"Q:\\TEXTE.TXT"}, Script(), 0, false, -1, 1, "n'existe pas"},
      {"a text in a directory, by its full path", {"C:\\DOSSIER\\NOTE.TXT"}, Script().Keys("Escape"), 0, false,
       -1, 0, ""},
      {"no free extended memory", {"COURT.TXT"}, Script(), 0, false, 0, 8, ""},
      {"a text too large for the free extended memory", {"LONG.TXT"}, Script(), 0, false, 4, 1, "Ko"},
      {"no file name, Escape in the field", {}, Script().Keys("Escape"), 0, false, -1, 0, ""},
      {"an XMS 2.0 driver: the scroll view through 08h and 09h", {"LONG.TXT"}, Script().Keys("End", "Escape"),
       0, false, -1, 0, "", false, 0x0200},
      {"an XMS 2.0 driver: a text too large for its free memory", {"LONG.TXT"}, Script(), 0, false, 4, 1,
       "32 Ko recquis contre 4 Ko", false, 0x0200},
      {"the script ends while the program waits", {"COURT.TXT"}, Script(), 0, false, -1, -1, ""},
  };
  bool skipped = false;
  std::vector<DosDump> dumps = RunInDosBox(cases, drive, true, skipped);
  if (skipped) GTEST_SKIP() << "dosbox is not available";
  ASSERT_EQ(dumps.size(), cases.size());
  CompareWithHeadless(cases, dumps, drive, true);
}

TEST(DosBuildTest, AdvisesWhenTheXmsDriverIsOff) {
  TempDir drive;
  WriteTexts(drive);
  const std::vector<DosCase> cases = {
      {"no XMS driver", {"COURT.TXT"}, Script(), 0, false, -1, 8, ""},
  };
  bool skipped = false;
  std::vector<DosDump> dumps = RunInDosBox(cases, drive, false, skipped);
  if (skipped) GTEST_SKIP() << "dosbox is not available";
  ASSERT_EQ(dumps.size(), cases.size());
  CompareWithHeadless(cases, dumps, drive, false);
}

// Drive A: left in a directory that is then removed from the host (through C:): the walk can
// no longer go back to A:'s current directory, which must not stop the run. The names with a
// missing file or directory end with their refusal; the one walked from A:'s root last, since
// its walk leaves A: there.
TEST(DosBuildTest, AWalkedDriveWhoseDirectoryIsGoneIsNoStop) {
  TempDir drive;
  drive.MakeDirectory("DISQ/PARTI");
  const std::string before = "MOUNT A " + (drive.path() / "DISQ").string() + "\r\nA:\r\nCD PARTI\r\nC:\r\nRD DISQ\\PARTI\r\n";
  std::vector<DosCase> cases = {
      {"the file in the root", {"A:\\X.TXT"}, Script(), 0, false, -1, 1, "Le fichier nommée \"A:\\X.TXT\" est introuvable !"},
      {"a directory from the current one", {"A:SOUS\\X.TXT"}, Script(), 0, false, -1, 1,
       "Le répertoire A:SOUS\\ n'existe pas !"},
      {"a directory from the root", {"A:\\SOUS\\X.TXT"}, Script(), 0, false, -1, 1,
       "Le répertoire A:\\SOUS\\ n'existe pas !"},
  };
  cases[0].before = before;
  bool skipped = false;
  std::vector<DosDump> dumps = RunInDosBox(cases, drive, true, skipped);
  if (skipped) GTEST_SKIP() << "dosbox is not available";
  ASSERT_EQ(dumps.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(dumps[i].read) << "no dump from PILOTE";
    EXPECT_EQ(dumps[i].exit_code, 1);
    EXPECT_EQ(RowTrimmed(dumps[i].final_screen, 0), cases[i].final_text) << ScreenDump(dumps[i].final_screen);
  }
}

// The FreeDOS package of scripts/package unpacked as drive C:, its names all 8.3; its own
// BIN\FEUILLO.COM shows DOC\FEUILLOI\LISEZMOI.TXT (code page 850, CR LF) as the virtual PC does.
TEST(DosBuildTest, TheFreeDosPackageShowsItsLisezmoi) {
  TempDir place;
  const std::string log = (place.path() / "package.log").string();
  ASSERT_EQ(std::system(("'" + std::string(FEUILLOIR_SOURCE_DIR) + "/scripts/package' --freedos '" +
                         place.path().string() + "' >'" + log + "' 2>&1").c_str()),
            0)
      << ReadHostFile(log);
  TempDir drive;
  ASSERT_EQ(std::system(("unzip -q '" + (place.path() / "FEUILLOI.ZIP").string() + "' -d '" + drive.path().string() +
                         "'").c_str()),
            0);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(drive.path()))
    names.push_back(entry.path().lexically_relative(drive.path()).generic_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"APPINFO", "APPINFO/FEUILLOI.LSM", "BIN", "BIN/FEUILLO.COM", "DOC",
                                             "DOC/FEUILLOI", "DOC/FEUILLOI/LICENSE.TXT",
                                             "DOC/FEUILLOI/LISEZMOI.TXT", "DOC/FEUILLOI/POLICES.TXT", "SOURCE",
                                             "SOURCE/FEUILLOI", "SOURCE/FEUILLOI/SOURCES.ZIP"}));
  const std::string lsm = ReadHostFile(drive.path() / "APPINFO/FEUILLOI.LSM");
  EXPECT_EQ(lsm.rfind("Begin3\r\nTitle:          Feuilloir\r\nVersion:        " FEUILLOIR_VERSION "\r\n", 0), 0u) << lsm;
  EXPECT_NE(lsm.find(Cp850("Description:    Visionneuse de fichiers texte en plein écran\r\n")), std::string::npos);
  EXPECT_NE(lsm.find("Copying-policy: MIT"), std::string::npos);
  std::string readme = ReadHostFile(fs::path(FEUILLOIR_SOURCE_DIR) / "docs/LISEZMOI.txt");
  std::string dos_readme;
  for (char c : readme) dos_readme += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ReadHostFile(drive.path() / "DOC/FEUILLOI/LISEZMOI.TXT"), Cp850(dos_readme));

  std::vector<DosCase> cases = {
      {"the packaged program and its LISEZMOI", {"DOC\\FEUILLOI\\LISEZMOI.TXT"},
       Script().Keys("PageDown", "End", "Escape"), 0, false, -1, 0, ""},
  };
  cases[0].program = "C:\\BIN\\FEUILLO.COM";
  bool skipped = false;
  std::vector<DosDump> dumps = RunInDosBox(cases, drive, true, skipped);
  if (skipped) GTEST_SKIP() << "dosbox is not available";
  ASSERT_EQ(dumps.size(), cases.size());
  CompareWithHeadless(cases, dumps, drive, true);
  ASSERT_FALSE(dumps[0].frames.empty());
  const std::string first = ScreenDump(dumps[0].frames[0]);
  EXPECT_NE(first.find("Feuilloir " FEUILLOIR_VERSION " pour DOS : lire un texte en plein écran"), std::string::npos) << first;
  EXPECT_NE(first.find("Ligne : 1/"), std::string::npos) << first;
}

}  // namespace
