// The file probes on real host files: existence, size or minus the result code, and the open
// that completes the caller's name with a default extension.
#include <gtest/gtest.h>

#include <string>

#include "files/file_probes.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen_text.h"
#include "temp_drive.h"

TEST(FileProbes, AddDefaultExtensionLooksForADotInTheLastComponentOnly) {
  const struct {
    const char* name;
    const char* extension;
    const char* result;
  } cases[] = {
      {"NOTES", "TXT", "NOTES.TXT"},
      {"NOTES", ".TXT", "NOTES.TXT"},
      {"NOTES", "", "NOTES."},
      {"NOTES.DOC", "TXT", "NOTES.DOC"},
      {"NOTES.", "TXT", "NOTES."},
      {"C:\\A.B\\NOTES", "TXT", "C:\\A.B\\NOTES.TXT"},
      {"C:\\TEXTES\\", "TXT", "C:\\TEXTES\\.TXT"},
      {"C:\\TEXTES\\", "", "C:\\TEXTES\\."},
  };
  for (const auto& c : cases) {
    CountedString name = TextOf(c.name);
    AddDefaultExtension(name, TextOf(c.extension));
    EXPECT_EQ(BytesOf(name), c.result) << c.name << " + " << c.extension;
  }
  CountedString long_name = TextOf(std::string(253, 'N'));
  AddDefaultExtension(long_name, MakeText("TXT"));
  EXPECT_EQ(BytesOf(long_name), std::string(253, 'N') + ".T");
}

TEST(FileProbes, ExistenceAndSizeTellAnEmptyFileFromEveryFailure) {
  SampleDrive drive;
  const MachineSettings settings = drive.Settings();
  const struct {
    const char* name;
    bool exists;
    int32_t size;
  } cases[] = {
      {"NOTES.TXT", true, 3},
      {"c:\\textes\\lettre.txt", true, 7},
      {"VIDE.TXT", true, 0},
      {"MANQUE.TXT", false, -2},
      {"C:\\MANQUE\\NOTES.TXT", false, -3},
      {"TEXTES", false, -5},  // a directory
      {"Q:\\NOTES.TXT", false, -15},
  };
  HeadlessRun run = RunOnMachine(settings, [&] {
    // The caller's open file keeps its place while the probes run.
    DosFile mine{};
    OpenExisting(mine, MakeText("NOTES.TXT"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    FarAddress block = AllocateBlock(4);
    ReadBlock(mine, block, 1);
    for (const auto& c : cases) {
      OpenMode = 0x42;
      EXPECT_EQ(FileExists(TextOf(c.name)), c.exists) << c.name;
      EXPECT_EQ(OpenMode, 0) << c.name;
      OpenMode = 0x42;
      EXPECT_EQ(ProbeFileSize(TextOf(c.name)), c.size) << c.name;
      EXPECT_EQ(OpenMode, 0) << c.name;
      EXPECT_EQ(CurrentMachine->dos.files.size(), 1u) << c.name << ": a probe left its file open";
    }
    EXPECT_EQ(FilePosition(mine), 1);
    ReadBlock(mine, block, 2);
    EXPECT_EQ(FarPeek(block, 0), 'b');
  });
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}

TEST(FileProbes, OpenWithDefaultExtensionCompletesTheCallersNameAndKeepsTheFileOpen) {
  SampleDrive drive;
  const MachineSettings settings = drive.Settings();
  const struct {
    const char* name;
    const char* extension;
    uint8_t result;
    const char* name_after;
  } cases[] = {
      {"LISEZMOI", "", 0, "LISEZMOI."},  // the bare dot opens the name without extension
      {"NOTES", "TXT", 0, "NOTES.TXT"},
      {"NOTES", ".TXTX", 0, "NOTES.TXT"},  // the extension is cut to 4 characters
      {"NOTES", "TXTXX", 2, "NOTES.TXTX"},
      {"NOTES.TXT", "DOC", 0, "NOTES.TXT"},
      {"MANQUE", "TXT", 2, "MANQUE.TXT"},
      {"TEXTES\\", "", 5, "TEXTES\\."},
  };
  HeadlessRun run = RunOnMachine(settings, [&] {
    for (const auto& c : cases) {
      DosFile file{};
      CountedString name = TextOf(c.name);
      EXPECT_EQ(OpenWithDefaultExtension(file, 0x40, name, TextOf(c.extension)), c.result) << c.name;
      EXPECT_EQ(BytesOf(name), c.name_after) << c.name;
      EXPECT_EQ(OpenMode, 0x40);
      EXPECT_EQ(file.is_open, c.result == 0) << c.name;
      if (!file.is_open) continue;
      EXPECT_EQ(file.record_size, 1);
      EXPECT_EQ(FilePosition(file), 0);
      CloseFile(file);
    }
  });
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
}
