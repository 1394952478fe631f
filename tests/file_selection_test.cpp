// The choice and validation of the text file: whole runs through the headless host for the
// refusals, the prompt and the failed open, and the selection alone where a file is accepted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/viewer.h"
#include "files/fatal_error.h"
#include "headless_host.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen/screen.h"
#include "screen_text.h"
#include "temp_drive.h"
#include "textin/reader.h"

namespace {

const char kPrompt[] = "Entrez le nom du fichier texte que vous voulez lire (entrée pour quitter) :";

// A run of the selection alone, with the module initialisations that set anything.
struct Selection {
  HeadlessRun run;
  bool returned = false;
  bool file_open = false;
  int32_t length = -1;
  std::string file_name;
};
Selection SelectOnly(const MachineSettings& settings, const Script& script = Script()) {
  Selection s;
  s.run = RunOnMachine(settings, [&] {
    InitTextScreen();
    InitFatalError();
    SelectFile();
    s.returned = true;
    s.file_open = TextFile.is_open;
    s.length = FileLength(TextFile);
    s.file_name = BytesOf(FileName);
  }, script);
  return s;
}

// True when the rows from `row` to the bottom hold only blanks.
bool BlankFrom(const ScreenState& screen, int row) {
  for (; row < 25; ++row)
    if (!RowTrimmed(screen, row).empty()) return false;
  return true;
}

// A row written as runs of text, each in its own attribute.
using Runs = std::vector<std::pair<std::string, uint8_t>>;
void ExpectRow(const ScreenState& screen, int row, const Runs& runs, const std::string& what) {
  std::string text;
  int column = 0;
  for (const auto& [run_text, attribute] : runs) {
    int length = static_cast<int>(Cp850(run_text).size());
    EXPECT_TRUE(SpanHasAttribute(screen, column, row, length, attribute))
        << what << ": \"" << run_text << "\" should be in " << std::hex << int(attribute);
    text += run_text;
    column += length;
  }
  EXPECT_EQ(RowTrimmed(screen, row), text) << what << "\n" << ScreenDump(screen);
}

}  // namespace

TEST(FileSelection, TheFirstArgumentIsUsedWithoutAPromptAndTheOthersAreIgnored) {
  SampleDrive drive;
  MachineSettings settings = drive.Settings();
  settings.arguments = {"NOTES.TXT", "MANQUE.TXT"};
  HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
  ASSERT_FALSE(run.frames.empty());
  for (const ScreenState& frame : run.frames) EXPECT_NE(RowTrimmed(frame, 0), kPrompt) << ScreenDump(frame);
}

TEST(FileSelection, AcceptedNamesLeaveTheFileOpenAndTheScreenBlank) {
  SampleDrive drive;
  const struct {
    const char* argument;
    const char* file_name;
    int32_t length;
  } cases[] = {
      {"NOTES.TXT", "NOTES.TXT", 3},
      {"c:\\notes.txt", "c:\\notes.txt", 3},  // a file in the root: the bare drive passes
      {"C:\\TEXTES\\LETTRE.TXT", "C:\\TEXTES\\LETTRE.TXT", 7},
      {"textes\\lettre.txt", "textes\\lettre.txt", 7},
      {"LISEZMOI", "LISEZMOI.", 1},  // completed in place by the open
  };
  for (const auto& c : cases) {
    MachineSettings settings = drive.Settings();
    settings.arguments = {c.argument};
    Selection s = SelectOnly(settings);
    ASSERT_TRUE(s.returned) << c.argument << "\n" << ScreenDump(s.run.final_screen);
    EXPECT_TRUE(s.file_open) << c.argument;
    EXPECT_EQ(s.length, c.length) << c.argument;
    EXPECT_EQ(s.file_name, c.file_name) << c.argument;
    EXPECT_TRUE(BlankFrom(s.run.final_screen, 0)) << c.argument << "\n" << ScreenDump(s.run.final_screen);
  }
}

TEST(FileSelection, EnterOrEscapeOnTheEmptyFieldEndsWithZeroAndNoMessage) {
  SampleDrive drive;
  for (const char* key : {"Enter", "Escape"}) {
    HeadlessRun run = RunHeadless(drive.Settings(), Script().Keys(key));
    EXPECT_EQ(run.outcome.exit_code, 0) << key;
    EXPECT_EQ(run.events_left, 0u) << key;
    ExpectRow(run.final_screen, 0, {{kPrompt, 0x0F}}, key);
    EXPECT_TRUE(SpanHasAttribute(run.final_screen, 0, 1, 80, 0x1E)) << key << ": the empty field";
    EXPECT_TRUE(BlankFrom(run.final_screen, 2)) << key << "\n" << ScreenDump(run.final_screen);
  }
}

TEST(FileSelection, ATypedNameIsCheckedAsTypedBelowTheField) {
  SampleDrive drive;
  HeadlessRun run = RunHeadless(drive.Settings(), Script().Text("manque.txt").Keys("Enter"));
  EXPECT_EQ(run.outcome.exit_code, 1) << ScreenDump(run.final_screen);
  ExpectRow(run.final_screen, 1, {{"manque.txt", 0x3F}}, "the field");
  EXPECT_EQ(RowTrimmed(run.final_screen, 2), "");
  ExpectRow(run.final_screen, 3,
            {{"Le fichier nommée \"", 0x07}, {"manque.txt", 0x0A}, {"\" est introuvable !", 0x07}}, "the refusal");

  Selection s = SelectOnly(drive.Settings(), Script().Text("notes.txt").Keys("Enter"));
  EXPECT_TRUE(s.returned && s.file_open) << ScreenDump(s.run.final_screen);
  EXPECT_EQ(s.file_name, "notes.txt");

  // Keys that the PC's keyboard function drops type nothing.
  s = SelectOnly(drive.Settings(),
                 Script().Keys("F11", "Ctrl+Up", "Alt+]").Text("notes").Keys("Alt+Down", "Shift+F12").Text(".txt").Keys("Enter"));
  EXPECT_TRUE(s.returned && s.file_open) << ScreenDump(s.run.final_screen);
  EXPECT_EQ(s.file_name, "notes.txt");
}

TEST(FileSelection, EachRefusalWritesItsMessageInItsColoursAndEndsWithOne) {
  SampleDrive drive;
  const struct {
    const char* argument;
    Runs message;
    int opens;  // files opened before the refusal
  } cases[] = {
      {"C:\\TEXTES\\AUTRE\\NOTES.TXT", {{"Le répertoire ", 0x07}, {"C:\\TEXTES\\AUTRE\\", 0x0A}, {" n'existe pas !", 0x07}}, 0},
      {"SOUS\\NOTES.TXT", {{"Le répertoire ", 0x07}, {"SOUS\\", 0x0A}, {" n'existe pas !", 0x07}}, 0},
      {"Q:\\NOTES.TXT", {{"Le répertoire ", 0x07}, {"Q:\\", 0x0A}, {" n'existe pas !", 0x07}}, 0},
      {"NOTES.TXT\\A.TXT", {{"Le répertoire ", 0x07}, {"NOTES.TXT\\", 0x0A}, {" n'existe pas !", 0x07}}, 0},
      {"MANQUE.TXT", {{"Le fichier nommée \"", 0x07}, {"MANQUE.TXT", 0x0A}, {"\" est introuvable !", 0x07}}, 0},
      {"TEXTES", {{"Le fichier nommée \"", 0x07}, {"TEXTES", 0x0A}, {"\" est introuvable !", 0x07}}, 0},
      {"VIDE.TXT", {{"Le fichier ", 0x0C}, {"VIDE.TXT", 0x0E}, {" a une taille nulle !", 0x0C}}, 2},
  };
  for (const auto& c : cases) {
    MachineSettings settings = drive.Settings();
    settings.arguments = {c.argument};
    int opens = 0;
    settings.on_file_open = [&](int, const std::string&) { ++opens; };
    HeadlessRun run = RunHeadless(settings);
    EXPECT_EQ(run.outcome.exit_code, 1) << c.argument;
    ExpectRow(run.final_screen, 0, c.message, c.argument);
    EXPECT_TRUE(BlankFrom(run.final_screen, 1)) << c.argument << "\n" << ScreenDump(run.final_screen);
    EXPECT_EQ(CursorRowOf(run.final_screen), 2) << c.argument;
    EXPECT_EQ(opens, c.opens) << c.argument;
  }
}

TEST(FileSelection, FilesAboveTwentyMillionBytesAreRefusedWithTheLimitAndTheirSizeInKb) {
  TempDir dir;
  const struct {
    uintmax_t size;
    int32_t size_kb;  // 0: accepted
  } cases[] = {{20000000, 0}, {20000001, 19531}, {25000000, 24414}};
  for (const auto& c : cases) {
    std::filesystem::path file = dir.Write("GRAND.TXT", "");
    std::filesystem::resize_file(file, c.size);  // sparse
    MachineSettings settings = SettingsWithDriveC(dir.path());
    settings.arguments = {"GRAND.TXT"};
    Selection s = SelectOnly(settings);
    const std::string what = std::to_string(c.size) + " bytes";
    if (c.size_kb == 0) {
      EXPECT_TRUE(s.returned && s.file_open) << what << "\n" << ScreenDump(s.run.final_screen);
      EXPECT_EQ(s.length, 20000000);
      continue;
    }
    EXPECT_FALSE(s.returned) << what;
    EXPECT_EQ(s.run.outcome.exit_code, 1) << what;
    ExpectRow(s.run.final_screen, 0,
              {{"Les fichiers ayant une taille supérieure à ", 0x07}, {"19531", 0x0A}, {" Ko ne sont pas supportés.", 0x07}},
              what);
    EXPECT_EQ(RowTrimmed(s.run.final_screen, 1), "") << what;
    ExpectRow(s.run.final_screen, 2,
              {{"Rq: Ce fichier a une taille d'au moins ", 0x07}, {std::to_string(c.size_kb), 0x0A}, {" Ko.", 0x07}}, what);
    EXPECT_EQ(CursorRowOf(s.run.final_screen), 4) << what;
  }
}

TEST(FileSelection, AnOpenThatFailsAfterTheProbesShowsTheFatalErrorWithTheCompletedName) {
  // The file vanishes after the existence probe's open (the size probe then fails, which is not
  // a refusal) or after the size probe's open: the open for reading fails in both cases.
  for (int vanish_after : {1, 2}) {
    SampleDrive drive;  // a fresh one: the case removes a file
    MachineSettings settings = drive.Settings();
    settings.arguments = {"LISEZMOI"};
    settings.on_file_open = [&](int count, const std::string& path) {
      if (count == vanish_after) std::filesystem::remove(path);
    };
    HeadlessRun run = RunHeadless(settings);
    const std::string what = "vanishing after open " + std::to_string(vanish_after);
    EXPECT_EQ(run.outcome.exit_code, 2) << what;
    EXPECT_EQ(RowTrimmed(run.final_screen, 0), "Erreur lors de l'ouverture du fichier :") << what;
    EXPECT_EQ(RowTrimmed(run.final_screen, 1), "└> Fichier introuvable.") << what;
    EXPECT_EQ(RowTrimmed(run.final_screen, 2), "(fichier:'LISEZMOI.')") << what;
  }
}

TEST(FileSelection, WithoutUsableExtendedMemoryNothingIsAskedOrOpened) {
  SampleDrive drive;
  for (bool installed : {false, true}) {
    MachineSettings settings = drive.Settings();
    settings.xms_installed = installed;
    settings.xms_total_kb = 0;
    int opens = 0;
    settings.on_file_open = [&](int, const std::string&) { ++opens; };
    HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
    EXPECT_EQ(run.outcome.exit_code, 8) << "driver installed: " << installed;
    EXPECT_EQ(opens, 0);
    for (const ScreenState& frame : run.frames) EXPECT_NE(RowTrimmed(frame, 0), kPrompt);
  }
}

// A drive whose root cannot be entered (mapped to a directory that is gone, as an empty floppy
// drive): the walk names what is missing, or lets the file check say it is not found, and the
// run ends with the refusal, never with the run-time stop of a failed directory change.
TEST(FileSelection, ADriveWhoseRootCannotBeEnteredIsARefusalNotAStop) {
  SampleDrive drive;
  TempDir gone;
  const std::string missing = (gone.path() / "DISQUETTE").string();
  const struct {
    const char* argument;
    Runs message;
  } cases[] = {
      {"A:\\X.TXT", {{"Le fichier nommée \"", 0x07}, {"A:\\X.TXT", 0x0A}, {"\" est introuvable !", 0x07}}},
      {"A:\\SOUS\\X.TXT", {{"Le répertoire ", 0x07}, {"A:\\", 0x0A}, {" n'existe pas !", 0x07}}},
      {"A:SOUS\\X.TXT", {{"Le répertoire ", 0x07}, {"A:SOUS\\", 0x0A}, {" n'existe pas !", 0x07}}},
  };
  for (const auto& c : cases) {
    MachineSettings settings = drive.Settings();
    settings.drives['A'] = missing;
    settings.arguments = {c.argument};
    HeadlessRun run = RunHeadless(settings);
    EXPECT_EQ(run.outcome.exit_code, 1) << c.argument << "\n" << ScreenDump(run.final_screen);
    ExpectRow(run.final_screen, 0, c.message, c.argument);
  }
}
