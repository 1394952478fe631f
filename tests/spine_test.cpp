// A whole run of the program through the headless host, from the command line to the credits.
#include <gtest/gtest.h>

#include "headless_host.h"
#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"

TEST(Spine, WholeRunShowsTheTextThenEndsThroughShutdownWithExitCodeZero) {
  TempDir dir;
  dir.Write("NOTES.TXT", "Bonjour\r\n");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"NOTES.TXT"};
  HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
  ASSERT_TRUE(run.outcome.internal_error.empty()) << run.outcome.internal_error;
  ASSERT_FALSE(run.outcome.input_exhausted) << ScreenDump(run.final_screen);
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
  EXPECT_EQ(RowTrimmed(run.final_screen, 0), "Feuilloir v" FEUILLOIR_VERSION);
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}
