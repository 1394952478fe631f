// The path checks: the directory part of a name, and the walk that names the first missing
// directory on real host directories, leaving the default drive where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/path_checks.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

// C: with C:\TRAVAIL the current directory, and D:, each on its own host directory.
MachineSettings SettingsWithDrivesCAndD(const TempDir& c_drive, const TempDir& d_drive) {
  c_drive.MakeDirectory("TRAVAIL");
  MachineSettings settings = SettingsWithDriveC(c_drive.path());
  settings.drives['D'] = d_drive.path().string();
  settings.current_directory = (c_drive.path() / "TRAVAIL").string();
  return settings;
}

}  // namespace

TEST(PathChecks, DirectoryPartIsEverythingBeforeTheLastBackslash) {
  const struct {
    const char* name;
    const char* directory;
  } cases[] = {
      {"C:\\TEXTES\\NOTES.TXT", "C:\\TEXTES"},
      {"TEXTES\\SOUS\\NOTES.TXT", "TEXTES\\SOUS"},
      {"C:\\TEXTES\\", "C:\\TEXTES"},
      {"C:\\NOTES.TXT", "C:"},
      {"NOTES.TXT", ""},
      {"\\NOTES.TXT", ""},
      {"C:/TEXTES/NOTES.TXT", ""},  // the slash is not a separator here
  };
  for (const auto& c : cases) EXPECT_EQ(BytesOf(DirectoryPart(TextOf(c.name))), c.directory) << c.name;
}

TEST(PathChecks, FirstMissingDirectoryNamesTheWalkedPrefixAndRestoresTheDefaultDrive) {
  TempDir dir;
  dir.MakeDirectory("TEXTES");
  dir.MakeDirectory("TRAVAIL/DOCS");
  dir.Write("AUTOEXEC.BAT", "@echo off");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.current_directory = (dir.path() / "TRAVAIL").string();
  const struct {
    const char* path;
    const char* missing;
  } cases[] = {
      {"", ""},
      {"C:\\TEXTES", ""},
      {"c:\\textes", ""},
      {"C:\\TEXTES\\SOUS", "C:\\TEXTES\\SOUS\\"},
      {"C:\\MANQUE\\SOUS", "C:\\MANQUE\\"},
      {"C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT\\"},  // a plain file is found but not entered
      {"C:\\TRAVAIL\\..\\TEXTES", ""},
      {"Q:\\NOTES", "Q:\\"},
      {"C:", ""},  // the bare drive of a file in the root
      {"Q:", "Q:\\"},
      {"DOCS", ""},  // relative to the current directory
      {"DOCS\\SOUS", "DOCS\\SOUS\\"},
      {"MANQUE", "MANQUE\\"},
      {"\\TEXTES", ""},
      {"\\MANQUE", "\\MANQUE\\"},
      {"C:DOCS", ""},
      {"C:MANQUE", "C:MANQUE\\"},
  };
  HeadlessRun run = RunOnMachine(settings, [&] {
    for (const auto& c : cases) {
      EXPECT_EQ(BytesOf(FirstMissingDirectory(TextOf(c.path))), c.missing) << c.path;
      EXPECT_EQ(BytesOf(CurrentDirectory()), "C:\\TRAVAIL") << c.path;
    }
  });
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}

TEST(PathChecks, AnotherDriveTheWalkEntersGetsItsDirectoryBack) {
  TempDir c_drive, d_drive;
  d_drive.MakeDirectory("DONNEES/ANNEE");
  MachineSettings settings = SettingsWithDrivesCAndD(c_drive, d_drive);
  const struct {
    const char* path;
    const char* missing;
  } cases[] = {
      {"D:\\DONNEES\\ANNEE", ""},
      {"D:\\DONNEES\\ANNEE\\MANQUE\\X", "D:\\DONNEES\\ANNEE\\MANQUE\\"},
      {"D:\\MANQUE", "D:\\MANQUE\\"},
      {"D:ANNEE", ""},  // relative to D:'s own directory
      {"D:MANQUE", "D:MANQUE\\"},
      {"Q:\\MANQUE", "Q:\\"},
  };
  HeadlessRun run = RunOnMachine(settings, [&] {
    ChangeDirectory(MakeText("D:\\DONNEES"));
    ChangeDirectory(MakeText("C:"));
    ASSERT_EQ(TakeIoResult(), 0);
    for (const auto& c : cases) {
      EXPECT_EQ(BytesOf(FirstMissingDirectory(TextOf(c.path))), c.missing) << c.path;
      EXPECT_EQ(BytesOf(CurrentDirectory()), "C:\\TRAVAIL") << c.path;
      ChangeDirectory(MakeText("D:"));
      ASSERT_EQ(TakeIoResult(), 0);
      EXPECT_EQ(BytesOf(CurrentDirectory()), "D:\\DONNEES") << c.path;
      ChangeDirectory(MakeText("C:"));
      ASSERT_EQ(TakeIoResult(), 0);
    }
  });
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}

// D:'s current directory is removed from the host: the walk can no longer take D: back there,
// which is no stop; the results and the default drive's return are as ever.
TEST(PathChecks, AWalkedDriveThatCannotGoBackIsNoStop) {
  TempDir c_drive, d_drive;
  d_drive.MakeDirectory("PARTI");
  d_drive.MakeDirectory("ANNEE");
  MachineSettings settings = SettingsWithDrivesCAndD(c_drive, d_drive);
  const struct {
    const char* path;
    const char* missing;
  } cases[] = {
      {"D:", ""}, {"D:MANQUE", "D:MANQUE\\"}, {"D:\\ANNEE", ""}, {"D:\\MANQUE", "D:\\MANQUE\\"},
  };
  HeadlessRun run = RunOnMachine(settings, [&] {
    ChangeDirectory(MakeText("D:\\PARTI"));
    ChangeDirectory(MakeText("C:"));
    ASSERT_EQ(TakeIoResult(), 0);
    std::filesystem::remove(d_drive.path() / "PARTI");
    for (const auto& c : cases) {
      EXPECT_EQ(BytesOf(FirstMissingDirectory(TextOf(c.path))), c.missing) << c.path;
      EXPECT_EQ(BytesOf(CurrentDirectory()), "C:\\TRAVAIL") << c.path;
    }
  });
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}

TEST(PathChecks, AFailedReturnToTheSavedDirectoryEndsTheProcess) {
  TempDir dir;
  dir.MakeDirectory("TEXTES");
  dir.MakeDirectory("TRAVAIL");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.current_directory = (dir.path() / "TRAVAIL").string();
  HeadlessRun run = RunOnMachine(settings, [&] {
    std::filesystem::remove(dir.path() / "TRAVAIL");
    FirstMissingDirectory(MakeText("C:\\TEXTES"));
  });
  EXPECT_EQ(run.outcome.exit_code, 3);
}
