// The DOS layer of the virtual PC on real host files: result codes, checked calls, drives and
// their current directories, case-insensitive names and find-first.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen_text.h"
#include "temp_drive.h"

using namespace std::string_literals;

namespace {

// Runs platform calls on a fresh machine and expects the run to end normally.
void RunCalls(const MachineSettings& settings, const std::function<void()>& calls) {
  HeadlessRun run = RunOnMachine(settings, calls);
  ASSERT_TRUE(run.outcome.internal_error.empty()) << run.outcome.internal_error;
  ASSERT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}

}  // namespace

TEST(DosFiles, OpenExistingGivesTheDosResultOfEveryKindOfName) {
  SampleDrive drive;
  const std::string padding = [] {
    std::string dots;
    for (int i = 0; i < 35; ++i) dots += ".\\";
    return dots;
  }();
  const std::pair<std::string, uint8_t> cases[] = {
      {"NOTES.TXT", 0},
      {"notes.txt", 0},                      // letters in either case
      {"C:\\TEXTES\\LETTRE.TXT", 0},         // host names differ in case
      {"c:/textes/lettre.txt", 0},           // slash separates too
      {"TEXTES\\SOUS\\..\\..\\NOTES.TXT", 0},
      {Cp850("RÉSUMÉ.TXT"), 0},              // accented letters fold as well
      {"LISEZMOI.", 0},                      // a trailing dot: no extension
      {"VIDE.TXT", 0},
      {padding + "NOTES.TXT", 0},            // names are taken whole
      {padding + "NOTES.TXTZZZ", 2},
      {"NOTES.TXT\0ZZZ"s, 0},                // the name ends at a 00h byte
      {"MANQUE.TXT", 2},
      {"C:\\MANQUE\\NOTES.TXT", 3},
      {"NOTES.TXT\\A.TXT", 3},               // a plain file used as a directory
      {"..\\NOTES.TXT", 3},                  // nothing above the root
      {"TEXTES\\", 3},
      {"", 2},
      {"TEXTES", 5},                         // a directory is not opened
      {"TEXTES\\.", 5},
      {"TUBE", 5},                           // nor a FIFO, and the open does not block
      {"Q:\\NOTES.TXT", 15},
  };
  RunCalls(drive.Settings(), [&] {
    for (const auto& [name, result] : cases) {
      DosFile file{};
      OpenExisting(file, TextOfBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size()), 1);
      EXPECT_EQ(TakeIoResult(), result) << name;
      EXPECT_EQ(file.is_open, result == 0) << name;
      if (file.is_open) CloseFile(file);
    }
    DosFile file{};
    OpenExisting(file, MakeText("MANQUE.TXT"), 1);
    TakeIoResult();
    EXPECT_EQ(TakeIoResult(), 0) << "the result reads 0 once taken";
  });
}

TEST(DosFiles, ReadsExactBlocksWithoutMovingOnForPositionOrLength) {
  SampleDrive drive;
  std::vector<std::pair<int, std::string>> opens;
  MachineSettings settings = drive.Settings();
  settings.on_file_open = [&](int count, const std::string& path) { opens.emplace_back(count, path); };
  RunCalls(settings, [&] {
    DosFile file{};
    OpenExisting(file, MakeText("notes.txt"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(file.record_size, 1);
    EXPECT_EQ(FileLength(file), 3);
    FarAddress block = AllocateBlock(16);
    ReadBlock(file, block, 2);
    EXPECT_EQ(FarPeek(block, 0), 'a');
    EXPECT_EQ(FarPeek(block, 1), 'b');
    EXPECT_EQ(FilePosition(file), 2);
    EXPECT_EQ(FileLength(file), 3);
    EXPECT_EQ(FilePosition(file), 2);
    ReadBlock(file, block, 1);
    EXPECT_EQ(FarPeek(block, 0), 'c');

    OpenExisting(file, MakeText("VIDE.TXT"), 1);  // the same record: closed first
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(FileLength(file), 0);
    CloseFile(file);
  });
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].first, 1);
  EXPECT_EQ(std::filesystem::path(opens[0].second), drive.dir.path() / "NOTES.TXT");
  EXPECT_EQ(opens[1].first, 2);
  EXPECT_EQ(std::filesystem::path(opens[1].second), drive.dir.path() / "VIDE.TXT");
}

// The text the host read from standard input is the file "-" (and "-." without extension), with
// the UTF-8 rule of every file and a position of its own in each handle; any other name, a
// directory's "-" included, is looked up as ever, and without that text "-" is a host name.
TEST(DosFiles, StandardInputIsTheFileDash) {
  SampleDrive drive;
  drive.dir.Write("-", "le fichier -");
  TempDir elsewhere;
  MachineSettings settings = drive.Settings();
  settings.standard_input = elsewhere.Write("entree", "\xC3\xA9t\xC3\xA9\n").string();
  RunCalls(settings, [&] {
    DosFile first{}, second{};
    OpenExisting(first, MakeText("-"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    OpenExisting(second, MakeText("-."), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(FileLength(first), 4);
    FarAddress block = AllocateBlock(16);
    ReadBlock(first, block, 2);
    EXPECT_EQ(FarPeek(block, 0), 0x82);  // é in code page 850
    EXPECT_EQ(FarPeek(block, 1), 't');
    ReadBlock(second, block, 1);
    EXPECT_EQ(FarPeek(block, 0), 0x82);
    CloseFile(first);
    CloseFile(second);
    for (const std::string name : {"C:\\-", ".\\-"}) {
      OpenExisting(first, TextOfBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size()), 1);
      ASSERT_EQ(TakeIoResult(), 0) << name;
      EXPECT_EQ(FileLength(first), 12) << name << ": the host file";
      CloseFile(first);
    }
    OpenExisting(first, MakeText("TEXTES\\-"), 1);
    EXPECT_EQ(TakeIoResult(), 2);
  });
  RunCalls(drive.Settings(), [&] {
    DosFile file{};
    OpenExisting(file, MakeText("-"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(FileLength(file), 12);
    CloseFile(file);
  });
}

TEST(DosFiles, AFailedCheckedCallEndsTheProcessWithItsCodeAndAReport) {
  SampleDrive drive;
  struct Case {
    const char* what;
    std::function<void(DosFile&)> calls;
    int exit_code;
  };
  auto open = [](DosFile& file, const char* name) {
    OpenExisting(file, TextOf(name), 1);
    TakeIoResult();
  };
  const Case cases[] = {
      {"a read past the end", [&](DosFile& f) { open(f, "NOTES.TXT"); ReadBlock(f, AllocateBlock(8), 4); }, 100},
      {"a read of an empty file", [&](DosFile& f) { open(f, "VIDE.TXT"); ReadBlock(f, AllocateBlock(8), 1); }, 100},
      {"a second close", [&](DosFile& f) { open(f, "NOTES.TXT"); CloseFile(f); CloseFile(f); }, 103},
      {"a close of a record never opened", [](DosFile& f) { CloseFile(f); }, 103},
      {"a read after the close", [&](DosFile& f) { open(f, "NOTES.TXT"); CloseFile(f); ReadBlock(f, AllocateBlock(8), 1); }, 103},
      {"a length after a failed open", [&](DosFile& f) { open(f, "MANQUE"); FileLength(f); }, 103},
      {"a position of a record never opened", [](DosFile& f) { FilePosition(f); }, 103},
      {"the I/O check after a failed open", [](DosFile& f) { OpenExisting(f, MakeText("X:\\A"), 1); CheckIo(); }, 15},
  };
  for (const Case& c : cases) {
    HeadlessRun run = RunOnMachine(drive.Settings(), [&] {
      DosFile file{};
      c.calls(file);
    });
    EXPECT_EQ(run.outcome.exit_code, c.exit_code) << c.what;
    EXPECT_NE(RowText(run.final_screen, 0).find(std::to_string(c.exit_code)), std::string::npos)
        << c.what << "\n" << ScreenDump(run.final_screen);
  }
}

TEST(DosFiles, FifteenFilesStayOpenAtOnceAndReopeningARecordFreesItsHandle) {
  SampleDrive drive;
  RunCalls(drive.Settings(), [] {
    DosFile reused{};
    for (int i = 0; i < 30; ++i) {
      OpenExisting(reused, MakeText("NOTES.TXT"), 1);
      ASSERT_EQ(TakeIoResult(), 0) << "reopen " << i;
    }
    DosFile files[15] = {};
    for (int i = 0; i < 14; ++i) {
      OpenExisting(files[i], MakeText("NOTES.TXT"), 1);
      ASSERT_EQ(TakeIoResult(), 0) << "file " << i;
    }
    OpenExisting(files[14], MakeText("NOTES.TXT"), 1);
    EXPECT_EQ(TakeIoResult(), 4);
    CloseFile(files[0]);
    OpenExisting(files[14], MakeText("NOTES.TXT"), 1);
    EXPECT_EQ(TakeIoResult(), 0);
  });
}

TEST(DosFiles, CurrentDirectoryOfCStartsBelowTheDriveRootOrAtIt) {
  SampleDrive drive;
  TempDir elsewhere;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::string cwd_below_root;
  for (const auto& part : cwd.relative_path()) cwd_below_root += (cwd_below_root.empty() ? "" : "\\") + part.string();
  const std::pair<std::string, std::string> cases[] = {
      {(drive.dir.path() / "Textes" / "SOUS").string(), "C:\\Textes\\SOUS"},
      {(drive.dir.path() / "Textes" / ".." / "Textes").string(), "C:\\Textes"},
      {elsewhere.path().string(), "C:\\"},
  };
  for (const auto& [host_directory, expected] : cases) {
    MachineSettings settings = drive.Settings();
    settings.current_directory = host_directory;
    RunCalls(settings, [&] { EXPECT_EQ(BytesOf(CurrentDirectory()), expected) << host_directory; });
  }
  MachineSettings host_root;
  host_root.drives = {{'C', "/"}};
  RunCalls(host_root, [&] { EXPECT_EQ(BytesOf(CurrentDirectory()), Cp850("C:\\" + cwd_below_root)); });
}

TEST(DosFiles, ChangeDirectoryWalksCaseInsensitivelyAndKeepsItsPlaceOnFailure) {
  SampleDrive drive;
  struct Case {
    const char* path;
    uint8_t result;
    const char* current_after;
  };
  std::string too_long_for_the_host;  // 200 characters of 3 UTF-8 bytes each
  for (int i = 0; i < 200; ++i) too_long_for_the_host += "╬";
  // Each case starts at C:\TEXTES.
  const Case cases[] = {
      {"SOUS", 0, "C:\\Textes\\SOUS"},
      {"c:/textes/sous", 0, "C:\\Textes\\SOUS"},
      {"\\", 0, "C:\\"},
      {"..", 0, "C:\\"},
      {".\\SOUS\\..", 0, "C:\\Textes"},
      {"C:", 0, "C:\\Textes"},
      {"MANQUE", 3, "C:\\Textes"},
      {"LETTRE.TXT", 3, "C:\\Textes"},  // a plain file
      {"..\\..", 3, "C:\\Textes"},
      {"", 3, "C:\\Textes"},
      {"Q:", 15, "C:\\Textes"},
      {"Q:\\TEXTES", 15, "C:\\Textes"},
      {too_long_for_the_host.c_str(), 3, "C:\\Textes"},
  };
  const std::filesystem::path host_cwd = std::filesystem::current_path();
  RunCalls(drive.Settings(), [&] {
    for (const Case& c : cases) {
      ChangeDirectory(MakeText("C:\\TEXTES"));
      ASSERT_EQ(TakeIoResult(), 0);
      ChangeDirectory(TextOf(c.path));
      EXPECT_EQ(TakeIoResult(), c.result) << c.path;
      EXPECT_EQ(BytesOf(CurrentDirectory()), c.current_after) << c.path;
    }
  });
  EXPECT_EQ(std::filesystem::current_path(), host_cwd);
}

TEST(DosFiles, EachDriveKeepsItsOwnCurrentDirectory) {
  TempDir c_drive, d_drive;
  c_drive.MakeDirectory("TRAVAIL");
  d_drive.Write("DONNEES/FICHIER.TXT", "d");
  MachineSettings settings = SettingsWithDriveC(c_drive.path());
  settings.drives['D'] = d_drive.path().string();
  settings.current_directory = (c_drive.path() / "TRAVAIL").string();
  RunCalls(settings, [] {
    ChangeDirectory(MakeText("D:\\DONNEES"));
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(BytesOf(CurrentDirectory()), "D:\\DONNEES");
    ChangeDirectory(MakeText("c:"));
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(BytesOf(CurrentDirectory()), "C:\\TRAVAIL");
    DosFile file{};
    OpenExisting(file, MakeText("D:FICHIER.TXT"), 1);  // relative to D:'s own directory
    EXPECT_EQ(TakeIoResult(), 0);
    OpenExisting(file, MakeText("FICHIER.TXT"), 1);
    EXPECT_EQ(TakeIoResult(), 2);
    ChangeDirectory(MakeText("D:"));
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(BytesOf(CurrentDirectory()), "D:\\DONNEES");
  });
}

TEST(DosFiles, FindFirstEntryMatchesDirectoriesOnRequestAndPlainFiles) {
  SampleDrive drive;
  struct Case {
    const char* name;
    uint8_t attributes;
    uint8_t result;
    const char* found;
    uint8_t found_attributes;
    int32_t size;
  };
  const Case cases[] = {
      {"TEXTES", 0x10, 0, "Textes", 0x10, 0},
      {"notes.txt", 0x10, 0, "NOTES.TXT", 0x20, 3},
      {"NOTES.TXT", 0x00, 0, "NOTES.TXT", 0x20, 3},
      {"TEXTES\\SOUS", 0x10, 0, "SOUS", 0x10, 0},
      {"C:\\TEXTES\\LETTRE.TXT", 0x10, 0, "Lettre.txt", 0x20, 7},
      {"*.TXT", 0x10, 0, "NOTES.TXT", 0x20, 3},
      {"?ISEZ*", 0x10, 0, "LISEZMOI", 0x20, 1},
      {"TEXTES", 0x00, 2, "", 0, 0},  // a directory without the directory attribute
      {"TUBE", 0x10, 2, "", 0, 0},
      {"MANQUE", 0x10, 2, "", 0, 0},
      {"MANQUE\\NOTES.TXT", 0x10, 3, "", 0, 0},
      {"*.XYZ", 0x10, 18, "", 0, 0},
  };
  RunCalls(drive.Settings(), [&] {
    for (const Case& c : cases) {
      SearchRecord found{};
      EXPECT_EQ(FindFirstEntry(TextOf(c.name), c.attributes, found), c.result) << c.name;
      if (c.result != 0) continue;
      EXPECT_EQ(BytesOf(found.name), c.found) << c.name;
      EXPECT_EQ(found.attributes, c.found_attributes) << c.name;
      EXPECT_EQ(found.size, c.size) << c.name;
    }
  });
}
