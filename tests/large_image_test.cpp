// Whole runs of texts whose screen image needs more than the 65,535 KB that the 16-bit XMS
// functions can name: an XMS 3.0 driver holds the image and End reaches the last line; an XMS
// 2.0 driver, or too little free memory, ends in the refusal with the sizes in full.
#include <gtest/gtest.h>

#include <string>

#include "app/viewer.h"
#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

// 420,000 numbered lines: 67,200,000 bytes of rows, a block of 65,626 KB.
constexpr int kLines = 420000;

// Written once per test process.
const TempDir& NumberedText() {
  static const TempDir dir;
  static const bool written = [] {
    std::string text;
    for (int n = 1; n <= kLines; ++n) text += "ligne " + std::to_string(n) + "\r\n";
    dir.Write("GRAND.TXT", text);
    return true;
  }();
  (void)written;
  return dir;
}

MachineSettings OnTheText() {
  MachineSettings settings = SettingsWithDriveC(NumberedText().path());
  settings.arguments = {"GRAND.TXT"};
  return settings;
}

bool ScreenShows(const ScreenState& s, const std::string& text) {
  return ScreenDump(s).find(text) != std::string::npos;
}

}  // namespace

TEST(LargeImage, ATextWhoseImagePasses65535KbOpensAndEndShowsItsLastLine) {
  HeadlessRun run = RunHeadless(OnTheText(), Script().Keys("End", "Up", "Escape"));
  ASSERT_EQ(run.outcome.internal_error, "");
  EXPECT_EQ(run.outcome.exit_code, 0);
  EXPECT_EQ(XmsBlockKb, 65626);
  ASSERT_EQ(run.frames.size(), 3u) << ScreenDump(run.final_screen);
  EXPECT_EQ(RowTrimmed(run.frames[0], 0), "ligne 1");
  const ScreenState& end = run.frames[1];
  EXPECT_EQ(RowTrimmed(end, 0), "ligne 419977");
  EXPECT_EQ(RowTrimmed(end, 23), "ligne 420000");
  EXPECT_EQ(RowTrimmed(end, 24), "Ligne : 419977/420000 (100%)");
  EXPECT_EQ(RowTrimmed(run.frames[2], 23), "ligne 419999");
  EXPECT_EQ(run.xms_calls[0x89], 1u);
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}

TEST(LargeImage, TooLittleMemoryOrAnXms20DriverRefusesItWithTheSizesInFull) {
  struct Case {
    const char* what;
    uint16_t version;
    uint32_t free_kb;
    std::string details;
  } cases[] = {
      {"an XMS 2.0 driver, whose query stops at 65,535 KB", 0x0200, 1048576,
       "(65626 Ko recquis contre 65535 Ko disponnibles)"},
      {"an XMS 3.0 driver with less free than the image", 0x0300, 65625,
       "(65626 Ko recquis contre 65625 Ko disponnibles)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineSettings settings = OnTheText();
    settings.xms_version = c.version;
    settings.xms_total_kb = c.free_kb;
    HeadlessRun run = RunHeadless(settings, Script().Keys("Enter"));
    ASSERT_EQ(run.outcome.internal_error, "");
    EXPECT_EQ(run.outcome.exit_code, 1);
    EXPECT_TRUE(ScreenShows(run.final_screen, "Fichier texte trop important")) << ScreenDump(run.final_screen);
    EXPECT_TRUE(ScreenShows(run.final_screen, c.details)) << ScreenDump(run.final_screen);
    EXPECT_EQ(run.xms_calls[0x09] + run.xms_calls[0x89], 0u);
  }
}

TEST(LargeImage, TheFailureReportShowsFreeMemoryPast65535Kb) {
  TempDir dir;
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "ligne " + std::to_string(n) + "\r\n";
  dir.Write("TEXTE.TXT", text);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"TEXTE.TXT"};
  settings.xms_fail_function = 0x89;
  settings.xms_fail_code = 0xA0;
  HeadlessRun run = RunHeadless(settings, Script().Keys("Enter"));
  ASSERT_EQ(run.outcome.internal_error, "");
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(RowTrimmed(run.frames[0], 0), "Erreur lors de allocation tampon mémoire XMS (n°A0h) :");
  EXPECT_EQ(RowTrimmed(run.frames[0], 9), "Mémoire XMS libre = 1048576 Ko");
  EXPECT_EQ(run.outcome.exit_code, 1);
}
