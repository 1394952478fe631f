// File selection: the XMS check, the name from the command line or the input field, and the
// checks of the directory, the file, its size, before the text file is opened for the reader.
// Each refusal writes its message under the name and ends the process with exit code 1.
#include "app/viewer.h"
#include "files/fatal_error.h"
#include "files/file_probes.h"
#include "files/path_checks.h"
#include "platform/platform.h"
#include "screen/line_editor.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"
#include "textin/reader.h"
#include "xms/xms_diagnostics.h"

CountedString FileName MODULE_STATE;

namespace {

constexpr uint8_t kFieldLength = kScreenColumns;  // one row
constexpr int32_t kSizeLimit = 20000000;
constexpr int32_t kSizeLimitKb = kSizeLimit / 1024;  // 19531, rounded down

[[noreturn]] void Refuse() {
  NewLine();
  EndProcess(1);
}

}  // namespace

void SelectFile() {
  ClearScreen();
  XmsRequireDriver();

  FileName = CommandArgument(1);
  if (FileName.length == 0) {
    WriteTextLineAttr(MakeText("Entrez le nom du fichier texte que vous voulez lire (entrée pour quitter) :"),
                      kPromptAttribute);
    if (!EditLine(FileName, kFieldLength, kFieldTextAttribute, kFieldFillAttribute) || FileName.length == 0)
      EndProcess(0);
    NewLine();
  }

  const CountedString missing = FirstMissingDirectory(DirectoryPart(FileName));
  if (missing.length != 0) {
    WriteText(MakeText("Le répertoire "));
    WriteTextAttr(missing, kValueAttribute);
    WriteTextLine(MakeText(" n'existe pas !"));
    Refuse();
  }
  if (!FileExists(FileName)) {
    WriteText(MakeText("Le fichier nommée \""));
    WriteTextAttr(FileName, kValueAttribute);
    WriteTextLine(MakeText("\" est introuvable !"));
    Refuse();
  }
  // A negative size (the probe could not open the file) goes on to the open, which reports it.
  if (ProbeFileSize(FileName) == 0) {
    WriteTextAttr(MakeText("Le fichier "), kErrorAttribute);
    WriteTextAttr(FileName, kErrorNameAttribute);
    WriteTextLineAttr(MakeText(" a une taille nulle !"), kErrorAttribute);
    Refuse();
  }

  CheckIoResult(OpenWithDefaultExtension(TextFile, kReadAccess, FileName, CountedString{}),
                MakeText("l'ouverture du fichier"), FileName);
  const int32_t size = FileLength(TextFile);
  if (size > kSizeLimit) {
    WriteText(MakeText("Les fichiers ayant une taille supérieure à "));
    WriteNumber(kSizeLimitKb, kValueAttribute);
    WriteTextLine(MakeText(" Ko ne sont pas supportés."));
    NewLine();
    WriteText(MakeText("Rq: Ce fichier a une taille d'au moins "));
    WriteNumber(size / 1024, kValueAttribute);
    WriteTextLine(MakeText(" Ko."));
    Refuse();
  }
}
