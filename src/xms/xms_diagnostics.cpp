// The French screens of extended-memory problems: the advice screens when no driver or no free
// memory is there, the texts of the driver's error codes, and the failure report of a failed
// allocation or move.
#include "xms/xms_diagnostics.h"

#include "files/hex_format.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"
#include "xms/xms_client.h"

namespace {

constexpr uint8_t kMissingDriverExit = 8;
constexpr uint8_t kFailureExit = 1;

constexpr CountedString Arrow = MakeText("└> ");
constexpr CountedString NoText = MakeText("");

struct XmsErrorEntry {
  uint8_t code;
  CountedString text;
};

const XmsErrorEntry XmsErrorTable[] = {
    {0x00, MakeText("Aucune erreur !")},
    {0x80, MakeText("La fonction n'existe pas")},
    {0x81, MakeText("Un périphérique VDISK a été détecté")},
    {0x82, MakeText("Erreur de la ligne A20")},
    {0x8E, MakeText("Erreur générale du driver")},
    {0x8F, MakeText("Erreur inconnu du driver")},
    {0x90, MakeText("HMA n'existe pas")},
    {0x91, MakeText("HMA est déjà utilisé")},
    {0x92, MakeText("DX est inférieur au paramètre '/HMAMIN='")},
    {0x93, MakeText("HMA n'est pas alloué")},
    {0x94, MakeText("La ligne A20 est déjà activé")},
    {0xA0, MakeText("Pas assez de mémoire XMS libre pour allouer le bloc demandé")},
    {0xA1, MakeText("Tous les handles disponnibles sont utilisés")},
    {0xA2, MakeText("Le handle est invalide")},
    {0xA3, MakeText("Le handle de la source est invalide")},
    {0xA4, MakeText("L'offset de la source est invalide")},
    {0xA5, MakeText("Le handle de la destination est invalide")},
    {0xA6, MakeText("L'offset de la destination est invalide")},
    {0xA7, MakeText("La longueur est invalide : doit être paire ou destination trop petite")},
    {0xA8, MakeText("Le déplacement a un mauvais recouvrement")},
    {0xA9, MakeText("Erreur de parité")},
    {0xAA, MakeText("Le bloc n'est pas vérrouillé")},
    {0xAB, MakeText("Le bloc est vérrouillé")},
    {0xAC, MakeText("Trop de blocs sont vérrouillés (on ne peut plus en vérrouillé d'autre)")},
    {0xAD, MakeText("Le vérrouillage du bloc a échoué")},
    {0xB0, MakeText("Un plus petit UMB est disponnible")},
    {0xB1, MakeText("Aucun UMB n'est disponnible")},
    {0xB2, MakeText("Le segment UMB est invalide")},
};

// The rows below the title of an advice screen that differ between screens A and B.
struct AdviceScreen {
  CountedString title;
  CountedString dos_advice;
  CountedString dos_detail;
};

const AdviceScreen NoDriverAdvice = {
    MakeText("Le driver XMS n'est pas installé !"),
    MakeText("Vérifiez que vous avez bien la ligne 'DEVICE=C:\\WINDOWS\\HIMEM.SYS'"),
    MakeText("dans le fichier Config.sys"),
};

const AdviceScreen NoMemoryAdvice = {
    MakeText("Le driver XMS est présent, mais la mémoire libre est nulle !"),
    MakeText("Peut-être qu'un autre driver ou programme utilise déjà la mémoire étendue."),
    MakeText("(exemple: TPX)"),
};

void WriteArrowLine(const CountedString& text) {
  WriteTextAttr(Arrow, kArrowAttribute);
  WriteTextLine(text);
}

// Shows the advice screen and ends the process; the text stays under the DOS prompt.
[[noreturn]] void ShowAdvice(const AdviceScreen& advice) {
  ClearScreen();
  WriteTextLineAttr(advice.title, kAdviceTitleAttribute);
  WriteTextLine(NoText);
  WriteTextLineAttr(MakeText("[ Sous DOS ]"), kAdviceHeadingAttribute);
  WriteArrowLine(advice.dos_advice);
  WriteTextLine(advice.dos_detail);
  WriteTextLine(NoText);
  WriteTextLineAttr(MakeText("[ Sous Windows 95/98 ]"), kAdviceHeadingAttribute);
  WriteArrowLine(
      MakeText("Cliquez avec le bouton droit sur le programme, choisissez 'Propriétés'."));
  WriteTextLine(MakeText("Dans l'onglet 'Mémoire', sous 'Mémoire XMS', choisissez 'Auto'."));
  EndProcess(kMissingDriverExit);
}

// "label" then the value in green, to the end of the row.
void WriteValueLine(const CountedString& label, int32_t value) {
  WriteText(label);
  WriteNumberLine(value, kValueAttribute);
}

// "label", the offset as a signed number and its segment:offset pair, as in
// "DstOfs = -1207959552 (B800h:0000h)".
void WriteOffsetLine(const CountedString& label, uint32_t offset) {
  WriteText(label);
  WriteNumber(static_cast<int32_t>(offset), kValueAttribute);
  WriteText(MakeText(" ("));
  CountedString pair = HexWord(static_cast<uint16_t>(offset >> 16));
  AppendChar(pair, ':');
  AppendText(pair, HexWord(static_cast<uint16_t>(offset)));
  WriteTextAttr(pair, kValueAttribute);
  WriteTextLine(MakeText(")"));
}

}  // namespace

void XmsRequireDriver() {
  if (!XmsDetect()) ShowAdvice(NoDriverAdvice);
  if (XmsQueryFree() == 0) ShowAdvice(NoMemoryAdvice);
}

CountedString XmsErrorText() {
  for (const XmsErrorEntry& entry : XmsErrorTable)
    if (entry.code == XmsLastError) return entry.text;
  CountedString text = MakeText("Erreur inconnue = ");
  AppendText(text, HexByteShort(XmsLastError));
  return text;
}

void XmsCheck(const CountedString& action) {
  if (XmsLastError == 0) return;
  ClearScreen();

  CountedString heading = MakeText("Erreur lors de ");
  AppendText(heading, action);
  AppendText(heading, MakeText(" (n°"));
  AppendText(heading, HexByte(XmsLastError));
  AppendText(heading, MakeText(") :"));
  WriteTextLine(heading);
  CountedString reason = Arrow;
  AppendText(reason, XmsErrorText());
  WriteTextLine(reason);
  WriteTextLine(NoText);

  WriteTextLine(MakeText("Info pour le deboggage :"));
  WriteValueLine(MakeText("Taille = "), static_cast<int32_t>(XmsMoveRecord.Length));
  WriteValueLine(MakeText("SrcHdl = "), XmsMoveRecord.SourceHandle);
  WriteOffsetLine(MakeText("SrcOfs = "), XmsMoveRecord.SourceOffset);
  WriteValueLine(MakeText("DstHdl = "), XmsMoveRecord.DestHandle);
  WriteOffsetLine(MakeText("DstOfs = "), XmsMoveRecord.DestOffset);
  // A fresh query: it overwrites XmsLastError, which the rows above have already shown.
  WriteText(MakeText("Mémoire XMS libre = "));
  WriteNumber(static_cast<int32_t>(XmsQueryFree()), kValueAttribute);
  WriteTextLine(MakeText(" Ko"));
  WriteText(MakeText("- Pressez une touche pour finir -"));

  WaitKeyOrClick();
  RepeatCharAt(0, CursorRow(), kScreenColumns, ' ', kNormalAttribute);
  PlaceCursorColumn(0);
  XmsFree(XmsHandle);
  EndProcess(kFailureExit);
}
