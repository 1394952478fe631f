// The program's spine: module initialisations in their fixed order, the main steps, and the
// shutdown with its credits screen.
#include "app/viewer.h"
#include "files/fatal_error.h"
#include "files/file_probes.h"
#include "files/hex_format.h"
#include "font/western_font.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"
#include "textin/reader.h"
#include "xms/xms_client.h"

namespace {

// The credits of the closing screen.
constexpr CountedString CreditsAuthor = MakeText("Les auteurs de Feuilloir");
constexpr CountedString CreditsEmail = MakeText("feuilloir@projets.example");
constexpr CountedString CreditsSources = MakeText("le dépôt du projet Feuilloir");

}  // namespace

void ProgramMain() {
  InitKeyboard();
  InitHexFormat();
  InitTextScreen();
  InitFatalError();
  InitMouse();
  InitFileProbes();
  InitFontLoader();
  InitAttributeSwitch();
  InitReader();
  InitXmsClient();

  SelectFile();
  MeasureText();
  ShowText();
  Shutdown();
}

void ShowText() {
  FillScreen(0x20, kViewBackgroundAttribute);
  HideCursor();
  if (ViewMode == kWindowView) RunWindowView();
  else if (ViewMode == kScrollView) RunScrollView();
}

void Shutdown() {
  EnterTextMode();
  FreeReader();
  CloseFile(TextFile);
  if (XmsHandle != 0) XmsFree(XmsHandle);

  WriteTextAttr(MakeText("Feuilloir"), kCreditsNameAttribute);
  WriteTextAttr(MakeText(" v"), kCreditsVersionLabelAttribute);
  WriteTextLineAttr(MakeText(FEUILLOIR_VERSION), kCreditsVersionAttribute);  // from the build
  WriteText(MakeText("Créateur: "));
  WriteTextLineAttr(CreditsAuthor, kValueAttribute);
  WriteText(MakeText("Email   : "));
  WriteTextLineAttr(CreditsEmail, kValueAttribute);
  WriteText(MakeText("Sources : "));
  WriteTextLineAttr(CreditsSources, kValueAttribute);
  NewLine();
  ShowNormalCursor();
  EndProcess(0);
}
