// File probes: whether a file can be opened, its size, and the open after completing its name
// with a default extension. None of them writes to the screen; each hands back a result.
#include "files/file_probes.h"

namespace {

constexpr uint8_t kExtensionLimit = 4;  // ".TXT"

// The probes' own record, so that the caller's files are never touched.
DosFile ProbeFile MODULE_STATE;

}  // namespace

void InitFileProbes() {}

bool FileExists(const CountedString& name) {
  OpenMode = kReadAccess;
  OpenExisting(ProbeFile, name, 1);
  if (TakeIoResult() != 0) return false;
  CloseFile(ProbeFile);
  return true;
}

// The size, or minus the result code of the open: an empty file (0) stays apart from a failure.
int32_t ProbeFileSize(const CountedString& name) {
  OpenMode = kReadAccess;
  OpenExisting(ProbeFile, name, 1);
  uint8_t result = TakeIoResult();
  if (result != 0) return -static_cast<int32_t>(result);
  int32_t size = FileLength(ProbeFile);
  CloseFile(ProbeFile);
  return size;
}

uint8_t OpenWithDefaultExtension(DosFile& file, uint8_t mode, CountedString& name,
                                 const CountedString& default_extension) {
  CountedString extension = default_extension;
  CutText(extension, kExtensionLimit);
  AddDefaultExtension(name, extension);
  OpenMode = mode;
  OpenExisting(file, name, 1);
  return TakeIoResult();
}

// Only a dot in the last component counts: C:\A.B\NOTES still gets the extension. An empty
// extension leaves a bare dot, which DOS reads as "no extension".
void AddDefaultExtension(CountedString& name, const CountedString& extension) {
  size_t start = 0;
  for (size_t i = 0; i < name.length; ++i)
    if (name.text[i] == '\\') start = i + 1;
  for (size_t i = start; i < name.length; ++i)
    if (name.text[i] == '.') return;
  bool has_dot = false;
  for (size_t i = 0; i < extension.length; ++i) has_dot = has_dot || extension.text[i] == '.';
  if (!has_dot) AppendChar(name, '.');
  AppendText(name, extension);
}
