// The extended-memory screens: the advice when no driver or no free memory is there, the texts
// of the driver's error codes, and the failure report with its move record, wait and exit.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "headless_host.h"
#include "input/mouse.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen/screen.h"
#include "screen/text_output.h"
#include "screen_text.h"
#include "temp_drive.h"
#include "xms/xms_client.h"
#include "xms/xms_diagnostics.h"

namespace {

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The map row of a line of the move record or the free memory: the label up to "= ", the
// brackets and the unit in the current attribute ('.'), the figures in light green ('g').
std::string FigureKeys(const std::string& line) {
  const std::string cells = Cp850(line);
  const size_t figures = cells.find("= ") + 2;
  std::string keys;
  for (size_t k = 0; k < cells.size(); ++k) {
    const char c = cells[k];
    const bool figure = k >= figures && (std::isxdigit(static_cast<unsigned char>(c)) || c == 'h' || c == ':' || c == '-');
    keys += figure ? 'g' : '.';
  }
  return keys + ".";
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
    uint8_t absent_answer = 0x00;  // AL of INT 2Fh 4300h without a driver
  } cases[] = {
      {"no driver, a name on the command line", false, 64, {"TEXTE.TXT"}, screen_a, 0},
      {"no driver, no name", false, 64, {}, screen_a, 0},
      {"another multiplex handler answers 81h", false, 64, {"TEXTE.TXT"}, screen_a, 0, 0x81},
      {"no free memory", true, 0, {"TEXTE.TXT"}, screen_b, 1},
  };
  TempDir dir;
  dir.Write("TEXTE.TXT", "bonjour\r\n");
  for (const Case& c : cases) {
    MachineSettings settings = SettingsWithDriveC(dir.path());
    settings.xms_installed = c.installed;
    settings.xms_absent_answer = c.absent_answer;
    settings.xms_total_kb = c.free_kb;
    settings.arguments = c.arguments;
    HeadlessRun run = RunHeadless(settings, Script().Keys("Enter"));
    const ScreenState& s = run.final_screen;
    EXPECT_EQ(run.outcome.internal_error, "") << c.what;
    EXPECT_EQ(run.outcome.exit_code, 8) << c.what;
    EXPECT_TRUE(run.frames.empty()) << c.what << ": no wait, no name asked";
    std::vector<std::string> rows = c.rows;
    rows.insert(rows.end(), windows.begin(), windows.end());
    // The title in yellow on red, the headings in white on cyan, the arrows in white; the cursor
    // below the last line.
    EXPECT_TRUE(ScreenMatches(s, {
        .text = rows,
        .attributes = {KeysUnder(rows[0], 'y'), ".", KeysUnder(rows[2], 'c'), "www.", ".", ".",
                       KeysUnder(rows[6], 'c'), "www."},
        .legend = {{'.', 0x07}, {'y', 0x4E}, {'c', 0x3F}, {'w', 0x0F}},
        .cursor = CursorAt(0, 9),
    })) << c.what;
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
    // While it waits: the error, the move record and the free memory, labels in the current
    // attribute and figures in light green, the cursor after the prompt.
    std::vector<std::string> text = {c.rows[0], c.rows[1], "", "Info pour le deboggage :", c.rows[2],
                                     c.rows[3], c.rows[4], c.rows[5], c.rows[6], c.rows[7],
                                     "- Pressez une touche pour finir -"};
    std::vector<std::string> attributes = {".", ".", ".", "."};
    for (int row = 4; row <= 9; ++row) attributes.push_back(FigureKeys(text[row]));
    const std::vector<GoldenKey> legend = {{'.', 0x07}, {'g', 0x0A}};
    EXPECT_TRUE(ScreenMatches(run.frames.back(),
                              {.text = text, .attributes = attributes, .legend = legend, .cursor = CursorAt(33, 10)}))
        << c.what;

    // After the key: the prompt erased, the cursor below it, the block freed, exit code 1.
    text.pop_back();
    EXPECT_TRUE(ScreenMatches(run.final_screen,
                              {.text = text, .attributes = attributes, .legend = legend, .cursor = CursorAt(0, 11)}))
        << c.what;
    EXPECT_EQ(run.outcome.exit_code, 1) << c.what;
    EXPECT_EQ(run.events_left, 0u) << c.what;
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
  EXPECT_TRUE(ScreenMatches(s, {
      .text = std::vector<std::string>(25, std::string(80, 'x')),
      .attributes = {"y"},
      .legend = {{'y', 0x1E}},
      .cursor = CursorAt(5, 7),
  }));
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
