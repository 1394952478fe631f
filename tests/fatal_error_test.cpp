// The fatal error screen, the check of a file result and the DOS error texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/fatal_error.h"
#include "golden_screen.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen/screen.h"
#include "screen/text_output.h"
#include "screen_text.h"

namespace {

std::string Digits(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

struct FatalCase {
  const char* name;
  std::function<void()> fail;
  std::string row0, row1, row2;  // the three lines, untrimmed where they fill the row
  int want_exit;
};

TEST(FatalErrorScreen, ThreeColouredLinesThenTheExitCode) {
  const std::string action70 = "a" + Digits(69);
  const std::string name100 = "N" + Digits(99);
  const std::vector<FatalCase> cases = {
      {"unknown code through the check",
       [] { CheckIoResult(4, TextOf("l'ouverture du fichier"), TextOf("C:\\TEXTES\\NOTES.TXT")); },
       "Erreur lors de l'ouverture du fichier :", "└> Erreur inconnue (=4).",
       "(fichier:'C:\\TEXTES\\NOTES.TXT')", 4},
      {"known code through the check",
       [] { CheckIoResult(2, TextOf("l'ouverture du fichier"), TextOf("A.TXT")); },
       "Erreur lors de l'ouverture du fichier :", "└> Fichier introuvable.", "(fichier:'A.TXT')", 2},
      {"a 70-character action is cut to 63",
       [&] { CheckIoResult(5, TextOf(action70), TextOf("A")); },
       "Erreur lors de " + action70.substr(0, 63) + " :",
       "└> Accès refusé (protection contre écriture, par exemple).", "(fichier:'A')", 5},
      {"a 100-character name is cut to 68",
       [&] { CheckIoResult(3, TextOf("x"), TextOf(name100)); },
       "Erreur lors de x :", "└> Chemin ou partie du chemin introuvable.",
       "(fichier:'" + name100.substr(0, 68) + "')", 3},
      {"direct, with its long texts cut",
       [] {
         InitFatalError();
         FatalError(TextOf("allocation du tampon mémoire"), TextOf("m" + Digits(99)), TextOf("d" + Digits(99)));
       },
       "Erreur lors de allocation du tampon mémoire :", "└> m" + Digits(99).substr(0, 75) + ".",
       "(d" + Digits(99).substr(0, 77) + ")", 1},
  };
  for (const FatalCase& c : cases) {
    HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
      InitTextScreen();
      InitFatalError();
      FillScreen('#', 0x4E);
      PlaceCursor(30, 20);
      BiosLoadUserFont(std::vector<uint8_t>(4096, 0xAA).data(), 16, 0, 256, 0);
      c.fail();
    });
    SCOPED_TRACE(c.name);
    const ScreenState& s = run.final_screen;
    EXPECT_EQ(run.outcome.exit_code, c.want_exit);
    // The action in light red, the arrow in white before the message, the details in light
    // magenta, on a fresh screen in the adapter's font; the cursor two rows below.
    EXPECT_TRUE(ScreenMatches(s, {
        .text = {c.row0, c.row1, c.row2},
        .attributes = {KeysUnder(c.row0, 'r'), "www.", KeysUnder(c.row2, 'm'), "."},
        .legend = {{'.', 0x07}, {'r', 0x0C}, {'w', 0x0F}, {'m', 0x0D}},
        .cursor = CursorAt(0, 4),
    }));
    EXPECT_FALSE(s.user_font);
  }
}

TEST(FatalErrorScreen, CheckOfASuccessChangesNothing) {
  int exit_code_after = -1;
  HeadlessRun run = RunOnMachine(MachineSettings{}, [&] {
    InitTextScreen();
    InitFatalError();
    PlaceCursor(3, 3);
    WriteText(TextOf("avant"));
    CheckIoResult(0, TextOf("l'ouverture du fichier"), TextOf("A.TXT"));
    exit_code_after = FatalExitCode;
    WriteText(TextOf(" après"));
  });
  EXPECT_EQ(run.outcome.exit_code, 0);
  EXPECT_EQ(exit_code_after, 1);
  EXPECT_EQ(RowTrimmed(run.final_screen, 3), "   avant après");
  EXPECT_EQ(RowTrimmed(run.final_screen, 0), "");
}

TEST(DosErrorTexts, KnownCodesAndTheUnknown) {
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {
      {0, "Aucune erreur !"},
      {8, "Mémoire insuffisante (pour charger le fichier en mémoire)"},
      {15, "L'unité de disque indiquée est incorrecte"},
      {16, "Suppression du répertoire courant interdite"},
      {18, "Plus de fichier (Recherche terminée)"},
      {100, "Lecture dans un fichier hors de ses limites"},
      {150, "Fichier déjà ouvert (par une application Windows ?)"},
      {152, "Unité de disque non prête ou occupée (aucun CD-Rom dans le lecteur?)"},
      {160, "Erreur d'écriture (support physique endomagé)"},
      {161, "Erreur de lecture (support physique endomagé)"},
      {162, "Lecteur (de disquette) occupé ou inaccessible"},
      {1, "Erreur inconnue (=1)"},
      {4, "Erreur inconnue (=4)"},
      {151, "Erreur inconnue (=151)"},
      {255, "Erreur inconnue (=255)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(DosErrorText(c.code)), c.text) << int(c.code);
  for (int code = 0; code < 256; ++code)
    EXPECT_LE(DosErrorText(static_cast<uint8_t>(code)).length, 68) << code;
}

}  // namespace
