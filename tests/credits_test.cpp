// The shutdown and its credits screen, run as the program's entry on a machine left as a view
// leaves it (own font, blinking off, cursor hidden, screen filled).
#include <gtest/gtest.h>

#include <vector>

#include "app/viewer.h"
#include "golden_screen.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen/screen.h"
#include "temp_drive.h"
#include "textin/reader.h"

namespace {

TEST(Credits, ShutdownShowsTheCreditsOnAFreshScreenAndEndsWithZero) {
  TempDir dir;
  dir.Write("NOTES.TXT", "Bonjour\r\n");
  HeadlessRun run = RunOnMachine(SettingsWithDriveC(dir.path()), [] {
    // The text file open and read, as the views leave it.
    OpenExisting(TextFile, TextOf("NOTES.TXT"), 1);
    CheckIo();
    OpenReader(-1);
    InitTextScreen();
    FillScreen('#', 0x1B);
    HideCursor();
    SetBlinking(false);
    BiosLoadUserFont(std::vector<uint8_t>(4096, 0x55).data(), 16, 0, 256, 0);
    PlaceCursor(40, 20);
    CurrentAttribute = 0x1F;
    Shutdown();
  });
  const ScreenState& s = run.final_screen;
  EXPECT_EQ(run.outcome.exit_code, 0);
  EXPECT_TRUE(run.outcome.internal_error.empty()) << run.outcome.internal_error;

  // The name, the version and its number in three colours, the credits' values in light green,
  // the cursor below them.
  EXPECT_TRUE(ScreenMatches(s, {
      .text = {
          "Feuilloir v" FEUILLOIR_VERSION,
          "Créateur: Les auteurs de Feuilloir",
          "Email   : feuilloir@projets.example",
          "Sources : le dépôt du projet Feuilloir",
      },
      .attributes = {
          "nnnnnnnnnvvddd.",
          "..........gggggggggggggggggggggggg.",
          "..........ggggggggggggggggggggggggg.",
          "..........gggggggggggggggggggggggggggg.",
      },
      .legend = {{'.', 0x07}, {'n', 0x1F}, {'v', 0x17}, {'d', 0x1E}, {'g', 0x0A}},
      .cursor = CursorAt(0, 5),
  }));
  EXPECT_EQ(s.cursor_start, 0x0E);
  EXPECT_EQ(s.cursor_end, 0x0F);
  EXPECT_TRUE(s.blink_enabled);
  EXPECT_FALSE(s.user_font);
}

}  // namespace
