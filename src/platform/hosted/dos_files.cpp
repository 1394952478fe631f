// DOS files and directories over the host file system (to be completed).
#include "machine_internal.h"
#include "platform/platform.h"

uint8_t OpenMode MODULE_STATE;

void InitialiseDos(Machine& machine) {
  for (const auto& [letter, root] : machine.settings.drives) machine.dos.drive_roots[letter] = root;
}

void OpenExisting(DosFile& file, const CountedString& name, uint16_t record_size) {
  file.name = name;
  file.record_size = record_size;
  file.is_open = false;
  CurrentMachine->dos.io_result = 2;
}

uint8_t TakeIoResult() {
  uint8_t result = CurrentMachine->dos.io_result;
  CurrentMachine->dos.io_result = 0;
  return result;
}

void CheckIo() {
  uint8_t result = TakeIoResult();
  if (result != 0) ReportFailedCheckedCall(result);
}

void ReadBlock(DosFile&, FarAddress, uint16_t) { ReportFailedCheckedCall(103); }
int32_t FilePosition(DosFile&) { ReportFailedCheckedCall(103); }
int32_t FileLength(DosFile&) { ReportFailedCheckedCall(103); }
void CloseFile(DosFile&) {}
CountedString CurrentDirectory() { return MakeText("C:\\"); }
void ChangeDirectory(const CountedString&) { CurrentMachine->dos.io_result = 3; }
uint8_t FindFirstEntry(const CountedString&, uint8_t, SearchRecord&) { return 18; }
