// Whole runs of the program through the headless host.
#include <gtest/gtest.h>

#include "support.h"

TEST(Spine, WholeRunEndsThroughShutdownWithExitCodeZero) {
  TempDir dir;
  HeadlessRun run = RunHeadless(SettingsWithDriveC(dir.path()));
  EXPECT_TRUE(run.outcome.internal_error.empty()) << run.outcome.internal_error;
  EXPECT_FALSE(run.outcome.input_exhausted);
  EXPECT_EQ(run.outcome.exit_code, 0);
}
