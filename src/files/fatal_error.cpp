// The fatal error screen, the check of a file result that leads to it, and the French texts
// of the DOS and run-time result codes.
#include "files/fatal_error.h"

#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"

namespace {

// Each text is cut so that its screen line is at most one row wide.
constexpr uint8_t kActionLimit = kScreenColumns - 17;   // 63: "Erreur lors de " + action + " :"
constexpr uint8_t kMessageLimit = kScreenColumns - 4;   // 76: "└> " + message + "."
constexpr uint8_t kDetailsLimit = kScreenColumns - 2;   // 78: "(" + details + ")"
constexpr uint8_t kFileNameLimit = kDetailsLimit - 10;  // 68: "fichier:'" + name + "'"

struct DosErrorEntry {
  uint8_t code;
  const char* text;
};
const DosErrorEntry kDosErrorTexts[] = {
    {0, "Aucune erreur !"},
    {2, "Fichier introuvable"},
    {3, "Chemin ou partie du chemin introuvable"},
    {5, "Accès refusé (protection contre écriture, par exemple)"},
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
};

CountedString CutCopy(const CountedString& text, uint8_t limit) {
  CountedString copy = text;
  CutText(copy, limit);
  return copy;
}

}  // namespace

uint8_t FatalExitCode MODULE_STATE;

void InitFatalError() { FatalExitCode = 1; }

// Three lines on a fresh text screen (which also brings back the adapter's own font), an empty
// row, and the end of the process with FatalExitCode; the cursor waits at the start of row 4.
void FatalError(const CountedString& action, const CountedString& message,
                const CountedString& details) {
  EnterTextMode();
  CurrentAttribute = kErrorAttribute;
  WriteText(MakeText("Erreur lors de "));
  WriteText(CutCopy(action, kActionLimit));
  WriteTextLine(MakeText(" :"));
  WriteTextAttr(MakeText("└> "), kArrowAttribute);
  CurrentAttribute = kNormalAttribute;
  WriteText(CutCopy(message, kMessageLimit));
  WriteTextLine(MakeText("."));
  CurrentAttribute = kFatalDetailsAttribute;
  WriteText(MakeText("("));
  WriteText(CutCopy(details, kDetailsLimit));
  WriteTextLine(MakeText(")"));
  CurrentAttribute = kNormalAttribute;
  NewLine();
  EndProcess(FatalExitCode);
}

void CheckIoResult(uint8_t code, const CountedString& action, const CountedString& file_name) {
  if (code == 0) return;
  FatalExitCode = code;
  CountedString details = MakeText("fichier:'");
  AppendText(details, CutCopy(file_name, kFileNameLimit));
  AppendChar(details, '\'');
  FatalError(CutCopy(action, kActionLimit), DosErrorText(code), details);
}

CountedString DosErrorText(uint8_t code) {
  for (const DosErrorEntry& entry : kDosErrorTexts)
    if (entry.code == code)
      return TextOfBytes(reinterpret_cast<const uint8_t*>(entry.text), std::strlen(entry.text));
  CountedString text = MakeText("Erreur inconnue (=");
  AppendDecimal(text, code);
  AppendChar(text, ')');
  return text;
}
