// The extended-memory screens: the advice when no driver or no free memory is there, the texts
// of the driver's error codes, and the failure report with its move record, wait and exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "code_page_850.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/text_output.h"
#include "support.h"
#include "xms/xms_client.h"
#include "xms/xms_diagnostics.h"

namespace {

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The screen modules the XMS screens draw with, as the program's start-up leaves them.
void StartScreen() {
  InitTextScreen();
  InitMouse();
  ClearScreen();
}

}  // namespace

TEST(XmsAdvice, NoDriverOrNoFreeMemoryShowsTheAdviceAndEndsWith8BeforeAnyName) {
  const std::vector<std::string> screen_a = {
      "Le driver XMS n'est pas installé !", "", "[ Sous DOS ]",
      "└> Vérifiez que vous avez bien la ligne 'DEVICE=C:\\WINDOWS\\HIMEM.SYS'", "dans le fichier Config.sys"};
  const std::vector<std::string> screen_b = {
      "Le driver XMS est présent, mais la mémoire libre est nulle !", "", "[ Sous DOS ]",
      "└> Peut-être qu'un autre driver ou programme utilise déjà la mémoire étendue.", "(exemple: TPX)"};
  const std::vector<std::string> windows = {
      "", "[ Sous Windows 95/98 ]",
      "└> Cliquez avec le bouton droit sur le programme, choisissez 'Propriétés'.",
      "Dans l'onglet 'Mémoire', sous 'Mémoire XMS', choisissez 'Auto'."};
  struct Case {
    const char* what;
    bool installed;
    uint16_t free_kb;
    std::vector<std::string> arguments;
    const std::vector<std::string>& rows;  // rows 0 to 4, then the Windows rows
    uint32_t queries;
  } cases[] = {
      {"no driver, a name on the command line", false, 64, {"TEXTE.TXT"}, screen_a, 0},
      {"no driver, no name", false, 64, {}, screen_a, 0},
      {"no free memory", true, 0, {"TEXTE.TXT"}, screen_b, 1},
  };
  TempDir dir;
  dir.Write("TEXTE.TXT", "bonjour\r\n");
  for (const Case& c : cases) {
    MachineSettings settings = SettingsWithDriveC(dir.path());
    settings.xms_installed = c.installed;
    settings.xms_total_kb = c.free_kb;
    settings.arguments = c.arguments;
    HeadlessRun run = RunHeadless(settings, Script().Keys("Enter"));
    const ScreenState& s = run.final_screen;
    EXPECT_EQ(run.outcome.internal_error, "") << c.what;
    EXPECT_EQ(run.outcome.exit_code, 8) << c.what;
    EXPECT_TRUE(run.frames.empty()) << c.what << ": no wait, no name asked";
    std::vector<std::string> rows = c.rows;
    rows.insert(rows.end(), windows.begin(), windows.end());
    for (int row = 0; row < 25; ++row)
      EXPECT_EQ(RowTrimmed(s, row), row < 9 ? rows[row] : "") << c.what << " row " << row;
    EXPECT_TRUE(SpanHasAttribute(s, 0, 0, static_cast<int>(Cp850(rows[0]).size()), 0x4E)) << c.what;
    EXPECT_EQ(AttributeAt(s, static_cast<int>(Cp850(rows[0]).size()), 0), 0x07) << c.what;
    for (int row : {2, 6}) {
      EXPECT_TRUE(SpanHasAttribute(s, 0, row, static_cast<int>(Cp850(rows[row]).size()), 0x3F)) << c.what << row;
    }
    for (int row : {3, 7}) {
      EXPECT_TRUE(SpanHasAttribute(s, 0, row, 3, 0x0F)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(s, 3, row, 77, 0x07)) << c.what << row;
    }
    EXPECT_TRUE(SpanHasAttribute(s, 0, 4, 80, 0x07)) << c.what;
    EXPECT_EQ(CursorColumnOf(s), 0) << c.what;
    EXPECT_EQ(CursorRowOf(s), 9) << c.what;
    EXPECT_EQ(run.xms_calls[0x88], c.queries) << c.what;
    EXPECT_EQ(run.xms_calls[0x89], 0u) << c.what;
  }
}

TEST(XmsAdvice, AnyFreeMemoryAtAllPassesOnToTheName) {
  MachineSettings settings;
  settings.xms_total_kb = 1;
  HeadlessRun run = RunHeadless(settings, Script().Keys("Enter"));
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(RowTrimmed(run.frames.front(), 0),
            "Entrez le nom du fichier texte que vous voulez lire (entrée pour quitter) :");
  EXPECT_EQ(run.outcome.exit_code, 0);
}

TEST(XmsErrorTexts, KnownCodesHaveTheirSentenceAndOthersTheShortHexForm) {
  struct Case {
    uint8_t code;
    const char* text;
  } cases[] = {
      {0x00, "Aucune erreur !"},
      {0x81, "Un périphérique VDISK a été détecté"},
      {0x8E, "Erreur générale du driver"},
      {0x8F, "Erreur inconnu du driver"},
      {0x92, "DX est inférieur au paramètre '/HMAMIN='"},
      {0xA0, "Pas assez de mémoire XMS libre pour allouer le bloc demandé"},
      {0xA7, "La longueur est invalide : doit être paire ou destination trop petite"},
      {0xAC, "Trop de blocs sont vérrouillés (on ne peut plus en vérrouillé d'autre)"},
      {0xB2, "Le segment UMB est invalide"},
      {0x8D, "Erreur inconnue = 8Dh"},
      {0xB3, "Erreur inconnue = 0B3h"},
      {0x05, "Erreur inconnue = 5h"},
      {0x83, "Erreur inconnue = 83h"},
      {0xFF, "Erreur inconnue = 0FFh"},
  };
  for (const Case& c : cases) {
    XmsLastError = c.code;
    EXPECT_EQ(Utf8(XmsErrorText()), c.text) << Hex4(c.code);
  }
  // Every text fits on the report's second row behind "└> ".
  for (int code = 0; code < 256; ++code) {
    XmsLastError = static_cast<uint8_t>(code);
    EXPECT_LT(XmsErrorText().length + 3, 80) << Hex4(static_cast<uint32_t>(code));
  }
  XmsLastError = 0;
}

TEST(XmsFailureReport, ShowsTheErrorAndTheMoveRecordWaitsErasesThePromptAndEndsWith1) {
  uint32_t row_address = 0;
  struct Case {
    const char* what;
    uint8_t fail_function, fail_code;  // fault injected into the first call, 0 for none
    std::function<void()> step;        // after the driver check, ends in XmsCheck
    std::vector<std::string> rows;     // rows 0, 1 and 4 to 9
    Script script;                     // what ends the wait
  } cases[] = {
      {"an allocation refused for lack of memory", 0, 0,
       [] {
         XmsHandle = XmsAllocate(100);
         XmsCheck(TextOf("allocation tampon mémoire XMS"));
       },
       {"Erreur lors de allocation tampon mémoire XMS (n°A0h) :",
        "└> Pas assez de mémoire XMS libre pour allouer le bloc demandé", "Taille = 0", "SrcHdl = 0",
        "SrcOfs = 0 (0000h:0000h)", "DstHdl = 0", "DstOfs = 0 (0000h:0000h)", "Mémoire XMS libre = 64 Ko"},
       Script().Keys("Enter")},
      {"a page move onto the screen", 0x0B, 0x8E,
       [] {
         XmsHandle = XmsAllocate(4);
         XmsMoveRecord = {3840, XmsHandle, 320, 0, kVideoMemory};
         XmsMove(&XmsMoveRecord);
         XmsCheck(TextOf("l'affichage du tampon texte"));
       },
       {"Erreur lors de l'affichage du tampon texte (n°8Eh) :", "└> Erreur générale du driver",
        "Taille = 3840", "SrcHdl = 1", "SrcOfs = 320 (0000h:0140h)", "DstHdl = 0",
        "DstOfs = -1207959552 (B800h:0000h)", "Mémoire XMS libre = 60 Ko"},
       Script().Keys("Down")},
      {"a row move past the end of the block", 0, 0,
       [&] {
         XmsHandle = XmsAllocate(4);
         row_address = XmsRealAddress(ReserveDataBuffer(160));
         XmsMoveRecord = {160, 0, row_address, XmsHandle, 4000};
         XmsMove(&XmsMoveRecord);
         XmsCheck(TextOf("la copie d'une ligne de texte dans le tampon"));
       },
       {"Erreur lors de la copie d'une ligne de texte dans le tampon (n°A7h) :",
        "└> La longueur est invalide : doit être paire ou destination trop petite", "Taille = 160",
        "SrcHdl = 0", "SrcOfs = (row)", "DstHdl = 1", "DstOfs = 4000 (0000h:0FA0h)", "Mémoire XMS libre = 60 Ko"},
       Script().Text("x")},
      {"a code outside the table", 0x89, 0xB3,
       [] {
         XmsHandle = XmsAllocate(4);
         XmsCheck(TextOf("allocation tampon mémoire XMS"));
       },
       {"Erreur lors de allocation tampon mémoire XMS (n°B3h) :", "└> Erreur inconnue = 0B3h", "Taille = 0",
        "SrcHdl = 0", "SrcOfs = 0 (0000h:0000h)", "DstHdl = 0", "DstOfs = 0 (0000h:0000h)",
        "Mémoire XMS libre = 64 Ko"},
       Script().Keys("Escape")},
  };
  for (Case& c : cases) {
    MachineSettings settings;
    settings.xms_total_kb = 64;
    settings.xms_fail_function = c.fail_function;
    settings.xms_fail_code = c.fail_code;
    HeadlessRun run = RunOnMachine(
        settings,
        [&] {
          StartScreen();
          XmsRequireDriver();
          c.step();
          WriteTextLine(TextOf("le rapport est revenu"));
        },
        c.script);
    if (c.rows[4] == "SrcOfs = (row)")  // the row buffer's address is known only after the run
      c.rows[4] = "SrcOfs = " + std::to_string(row_address) + " (" + Hex4(row_address >> 16) + "h:" +
                  Hex4(row_address) + "h)";
    ASSERT_EQ(run.outcome.internal_error, "") << c.what;
    ASSERT_EQ(run.frames.size(), 1u) << c.what;
    const ScreenState& waiting = run.frames.back();
    const std::vector<std::string> expected = {c.rows[0], c.rows[1], "", "Info pour le deboggage :", c.rows[2],
                                               c.rows[3], c.rows[4], c.rows[5], c.rows[6], c.rows[7],
                                               "- Pressez une touche pour finir -"};
    for (int row = 0; row < 25; ++row)
      EXPECT_EQ(RowTrimmed(waiting, row), row < 11 ? expected[row] : "") << c.what << " row " << row;
    EXPECT_EQ(CursorColumnOf(waiting), 33) << c.what;
    EXPECT_EQ(CursorRowOf(waiting), 10) << c.what;

    // Labels in the current attribute, values in light green.
    for (int row : {0, 1, 3}) EXPECT_TRUE(SpanHasAttribute(waiting, 0, row, 80, 0x07)) << c.what << row;
    for (int row : {4, 5, 7}) {
      int value = static_cast<int>(c.rows[row - 2].size()) - 9;
      EXPECT_TRUE(SpanHasAttribute(waiting, 0, row, 9, 0x07)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(waiting, 9, row, value, 0x0A)) << c.what << row;
    }
    for (int row : {6, 8}) {
      const std::string& text = c.rows[row - 2];
      int open = static_cast<int>(text.find(" ("));
      EXPECT_TRUE(SpanHasAttribute(waiting, 0, row, 9, 0x07)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(waiting, 9, row, open - 9, 0x0A)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(waiting, open, row, 2, 0x07)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(waiting, open + 2, row, 11, 0x0A)) << c.what << row;
      EXPECT_TRUE(SpanHasAttribute(waiting, open + 13, row, 1, 0x07)) << c.what << row;
    }
    int free_end = static_cast<int>(Cp850(c.rows[7]).size()) - 3;
    EXPECT_TRUE(SpanHasAttribute(waiting, 20, 9, free_end - 20, 0x0A)) << c.what;
    EXPECT_TRUE(SpanHasAttribute(waiting, free_end, 9, 3, 0x07)) << c.what;

    // After the key: the prompt erased, the cursor below it, the block freed, exit code 1.
    const ScreenState& s = run.final_screen;
    EXPECT_EQ(run.outcome.exit_code, 1) << c.what;
    EXPECT_EQ(run.events_left, 0u) << c.what;
    EXPECT_EQ(RowTrimmed(s, 10), "") << c.what;
    EXPECT_TRUE(SpanHasAttribute(s, 0, 10, 80, 0x07)) << c.what;
    EXPECT_EQ(RowTrimmed(s, 9), c.rows[7]) << c.what;
    EXPECT_EQ(CursorColumnOf(s), 0) << c.what;
    EXPECT_EQ(CursorRowOf(s), 11) << c.what;
    EXPECT_EQ(run.xms_calls[0x0A], 1u) << c.what;
    EXPECT_EQ(run.xms_blocks_at_end, 0u) << c.what;
  }
}

TEST(XmsFailureReport, ReturnsWithoutATraceWhenTheLastCallSucceeded) {
  HeadlessRun run = RunOnMachine(MachineSettings(), [] {
    StartScreen();
    FillScreen('x', 0x1E);
    PlaceCursor(5, 7);
    XmsLastError = 0;
    XmsCheck(TextOf("allocation tampon mémoire XMS"));
  });
  const ScreenState& s = run.final_screen;
  EXPECT_EQ(run.outcome.exit_code, 0);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(RowText(s, row), std::string(80, 'x')) << row;
    EXPECT_TRUE(SpanHasAttribute(s, 0, row, 80, 0x1E)) << row;
  }
  EXPECT_EQ(CursorColumnOf(s), 5);
  EXPECT_EQ(CursorRowOf(s), 7);
  for (uint32_t calls : run.xms_calls) EXPECT_EQ(calls, 0u);
}

TEST(XmsFailureReport, TheViewersFailedCallsReportTheRecordTheyFilled) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "ligne " + std::to_string(i) + std::string(70, '.') + "\r\n";
  TempDir dir;
  dir.Write("TEXTE.TXT", text);
  struct Case {
    const char* what;
    uint8_t function, code;
    uint32_t call;
    bool mouse;
    Script script;                  // what ends the wait
    std::vector<std::string> rows;  // rows 0 and 4 to 8; "" where the row is checked apart
  } cases[] = {
      {"the allocation, left with a click", 0x89, 0xA0, 1, true, Script().Click(0),
       {"Erreur lors de allocation tampon mémoire XMS (n°A0h) :", "Taille = 0", "SrcHdl = 0",
        "SrcOfs = 0 (0000h:0000h)", "DstHdl = 0", "DstOfs = 0 (0000h:0000h)"}},
      {"the last row into the block", 0x0B, 0xA6, 30, false, Script().Keys("Enter"),
       {"Erreur lors de la copie d'une ligne de texte dans le tampon (n°A6h) :", "Taille = 160", "SrcHdl = 0",
        "", "DstHdl = 1", "DstOfs = 4640 (0000h:1220h)"}},
      {"the page after one row down", 0x0B, 0x8E, 32, false, Script().Keys("Down", "Enter"),
       {"Erreur lors de l'affichage du tampon texte (n°8Eh) :", "Taille = 3840", "SrcHdl = 1",
        "SrcOfs = 160 (0000h:00A0h)", "DstHdl = 0", "DstOfs = -1207959552 (B800h:0000h)"}},
  };
  for (const Case& c : cases) {
    MachineSettings settings = SettingsWithDriveC(dir.path());
    settings.arguments = {"TEXTE.TXT"};
    settings.xms_fail_function = c.function;
    settings.xms_fail_code = c.code;
    settings.xms_fail_call = c.call;
    settings.mouse_driver_installed = c.mouse;
    HeadlessRun run = RunHeadless(settings, c.script);
    ASSERT_EQ(run.outcome.internal_error, "") << c.what;
    ASSERT_FALSE(run.frames.empty()) << c.what;
    const ScreenState& report = run.frames.back();
    EXPECT_EQ(RowTrimmed(report, 0), c.rows[0]) << c.what << "\n" << ScreenDump(report);
    for (int row = 4; row <= 8; ++row) {
      if (!c.rows[row - 3].empty()) {
        EXPECT_EQ(RowTrimmed(report, row), c.rows[row - 3]) << c.what << row;
      }
    }
    if (c.rows[3].empty()) {
      // The row buffer's real-mode address: the decimal and its pair name the same place.
      unsigned long decimal = 0;
      unsigned segment = 0, offset = 0;
      ASSERT_EQ(std::sscanf(RowTrimmed(report, 6).c_str(), "SrcOfs = %lu (%4Xh:%4Xh)", &decimal, &segment, &offset), 3)
          << c.what << ": " << RowTrimmed(report, 6);
      EXPECT_EQ(decimal, (segment << 16 | offset)) << c.what;
      EXPECT_NE(segment, 0u) << c.what;
    }
    EXPECT_EQ(run.outcome.exit_code, 1) << c.what;
    EXPECT_EQ(run.events_left, 0u) << c.what;
    EXPECT_EQ(run.xms_blocks_at_end, 0u) << c.what;
    EXPECT_EQ(RowTrimmed(run.final_screen, 10), "") << c.what;
  }
}
