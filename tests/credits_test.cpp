// The shutdown and its credits screen, run as the program's entry on a machine left as a view
// leaves it (own font, blinking off, cursor hidden, screen filled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewer.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen/screen.h"
#include "screen_text.h"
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

  const struct {
    int row;
    const char* text;
  } rows[] = {
      {0, "Feuilloir v0.4"},
      {1, "Créateur: Les auteurs de Feuilloir"},
      {2, "Email   : feuilloir@projets.example"},
      {3, "Sources : le dépôt du projet Feuilloir"},
  };
  for (const auto& r : rows) EXPECT_EQ(RowTrimmed(s, r.row), r.text) << ScreenDump(s);
  for (int row = 4; row < 25; ++row) EXPECT_EQ(RowTrimmed(s, row), "") << "row " << row;

  const struct {
    int column, row, length;
    uint8_t attribute;
  } spans[] = {
      {0, 0, 9, 0x1F},  {9, 0, 2, 0x17},  {11, 0, 3, 0x1E}, {14, 0, 66, 0x07},
      {0, 1, 10, 0x07}, {10, 1, 24, 0x0A}, {34, 1, 46, 0x07},
      {0, 2, 10, 0x07}, {10, 2, 25, 0x0A},
      {0, 3, 10, 0x07}, {10, 3, 28, 0x0A}, {38, 3, 42, 0x07},
      {0, 4, 80, 0x07},
  };
  for (const auto& span : spans)
    EXPECT_TRUE(SpanHasAttribute(s, span.column, span.row, span.length, span.attribute))
        << "at (" << span.column << ", " << span.row << ")";

  EXPECT_EQ(s.cursor_location, 80 * 5);
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.cursor_start, 0x0E);
  EXPECT_EQ(s.cursor_end, 0x0F);
  EXPECT_TRUE(s.blink_enabled);
  EXPECT_FALSE(s.user_font);
}

}  // namespace
