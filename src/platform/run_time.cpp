// The run-time layer both builds share: file records over DOS handles, the pending result of
// unchecked calls, the checked calls and their error stop.
// Each build supplies the plain DOS functions underneath (dos_services.h).
#include "platform/dos_services.h"
#include "platform/platform.h"

uint8_t OpenMode MODULE_STATE;

namespace {

struct RunTimeState {
  uint8_t io_result;            // pending result of the last unchecked call
  void (*error_stop_cleanup)();  // the program's exit procedure, run once by the error stop
} RunTime MODULE_STATE;

void Check(uint8_t result) {
  if (result != 0) RunTimeErrorStop(result);
}

void RequireOpen(const DosFile& file) {
  if (!file.is_open) RunTimeErrorStop(kDosFileNotOpen);
}

uint8_t UpperCase(uint8_t letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<uint8_t>(letter - 'a' + 'A') : letter;
}

}  // namespace

void RunTimeErrorStop(uint8_t code) {
  CountedString line{};
  if (FarPeek(kBiosDataArea, kBiosCursorColumn) != 0) AppendText(line, MakeText("\r\n"));
  AppendText(line, MakeText("Erreur d'exécution "));
  AppendDecimal(line, code);
  AppendText(line, MakeText(".\r\n"));
  ConsoleWrite(line);
  if (void (*cleanup)() = RunTime.error_stop_cleanup) {
    RunTime.error_stop_cleanup = nullptr;
    cleanup();
  }
  EndProcess(code);
}

void SetErrorStopCleanup(void (*cleanup)()) { RunTime.error_stop_cleanup = cleanup; }

// ---------------------------------------------------------------------------------------------
// Files

void OpenExisting(DosFile& file, const CountedString& name, uint16_t record_size) {
  // A record that is still open is closed first; the outcome of that close is not examined.
  if (file.is_open) DosClose(file.handle);
  file.name = name;
  file.record_size = record_size;
  file.is_open = false;
  file.handle = 0;
  uint16_t handle = 0;
  RunTime.io_result = DosOpen(name, OpenMode, handle);
  if (RunTime.io_result == 0) {
    file.handle = handle;
    file.is_open = true;
  }
}

uint8_t TakeIoResult() {
  uint8_t result = RunTime.io_result;
  RunTime.io_result = 0;
  return result;
}

void CheckIo() { Check(TakeIoResult()); }

// The program's files all have record size 1, so `count` is a count of bytes.
void ReadBlock(DosFile& file, FarAddress buffer, uint16_t count) {
  RequireOpen(file);
  uint16_t got = 0;
  Check(DosRead(file.handle, buffer, count, got));
  if (got < count) RunTimeErrorStop(kDosShortRead);
}

int32_t FilePosition(DosFile& file) {
  RequireOpen(file);
  int32_t position = 0;
  Check(DosPosition(file.handle, position));
  return position;
}

int32_t FileLength(DosFile& file) {
  RequireOpen(file);
  int32_t size = 0;
  Check(DosSize(file.handle, size));
  return size;
}

void CloseFile(DosFile& file) {
  RequireOpen(file);
  file.is_open = false;
  Check(DosClose(file.handle));
}

// ---------------------------------------------------------------------------------------------
// Directories

CountedString CurrentDirectory() {
  CountedString text{};
  AppendChar(text, static_cast<uint8_t>('A' + DosDefaultDrive()));
  AppendText(text, MakeText(":\\"));
  AppendText(text, DosCurrentPath());
  return text;
}

void ChangeDirectory(const CountedString& path) {
  RunTime.io_result = 0;
  if (path.length >= 2 && path.text[1] == ':') {
    uint8_t drive = static_cast<uint8_t>(UpperCase(path.text[0]) - 'A');
    DosSelectDrive(drive);
    if (DosDefaultDrive() != drive) {
      RunTime.io_result = kDosInvalidDrive;
      return;
    }
    if (path.length == 2) return;
  }
  RunTime.io_result = DosSetDirectory(path);
}
