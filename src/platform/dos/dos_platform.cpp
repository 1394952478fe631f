// The platform over the real machine: DOS (INT 21h), the BIOS (INT 10h, INT 16h), the mouse
// driver (INT 33h), the XMS driver (INT 2Fh and its entry point) and the VGA ports.
#include "machine_calls.h"
#include "platform/platform.h"

uint8_t OpenMode MODULE_STATE;

namespace {

constexpr uint16_t kDataPoolBytes = 2048;
constexpr uint8_t kFileNotOpen = 103;
constexpr uint8_t kOutOfMemory = 203;

struct DosState {
  uint8_t io_result;
  uint16_t pool_used;
  uint8_t pool[kDataPoolBytes];
  uint8_t transfer_area[64];  // the find-first record (the PSP's own holds the command tail)
} Dos MODULE_STATE;

// A DOS name: the first `limit` characters of a text and a zero byte.
struct DosName {
  char bytes[256];
};

DosName NameOf(const CountedString& text, uint8_t limit) {
  DosName name;
  uint8_t n = text.length < limit ? text.length : limit;
  for (uint8_t i = 0; i < n; ++i) name.bytes[i] = static_cast<char>(text.text[i]);
  name.bytes[n] = 0;
  return name;
}

// INT 21h; the result code: 0, the DOS error code, or 150 + the device error when the call
// failed on a device (the critical error handler has failed it).
uint8_t CallDos(RegisterSet& r) {
  DeviceErrorPlusOne = 0;
  MachineInterrupt(0x21, &r);
  if ((r.flags & kCarryFlag) == 0) return 0;
  if (DeviceErrorPlusOne != 0) return static_cast<uint8_t>(150 + DeviceErrorPlusOne - 1);
  return static_cast<uint8_t>(r.eax);
}

RegisterSet DosFunction(uint8_t function, uint8_t al = 0) {
  RegisterSet r = ProgramRegisters();
  r.eax = static_cast<uint32_t>(function) << 8 | al;
  return r;
}

void TeletypeOut(const CountedString& text) {
  for (uint8_t i = 0; i < text.length; ++i) {
    RegisterSet r = ProgramRegisters();
    r.eax = 0x0E00u | text.text[i];
    MachineInterrupt(0x10, &r);
  }
}

void (*ErrorStopCleanup)() MODULE_STATE;

// The run-time error stop: one line at the console cursor, the program's exit procedure, then
// the end of the process.
[[noreturn]] void FailCheckedCall(uint8_t code) {
  CountedString line{};
  if (FarPeek(kBiosDataArea, kBiosCursorColumn) != 0) AppendText(line, MakeText("\r\n"));
  AppendText(line, MakeText("Erreur d'exécution "));
  AppendDecimal(line, code);
  AppendText(line, MakeText(".\r\n"));
  TeletypeOut(line);
  if (void (*cleanup)() = ErrorStopCleanup) {
    ErrorStopCleanup = nullptr;
    cleanup();
  }
  EndProcess(code);
}

void CheckedDos(RegisterSet& r) {
  uint8_t result = CallDos(r);
  if (result != 0) FailCheckedCall(result);
}

void RequireOpen(const DosFile& file) {
  if (!file.is_open) FailCheckedCall(kFileNotOpen);
}

// DOS function 42h: moves the position of `file` and gives the new one.
int32_t Seek(const DosFile& file, uint8_t origin, int32_t distance) {
  RegisterSet r = DosFunction(0x42, origin);
  r.ebx = file.handle;
  r.ecx = static_cast<uint32_t>(distance) >> 16;
  r.edx = static_cast<uint32_t>(distance) & 0xFFFFu;
  CheckedDos(r);
  return static_cast<int32_t>((r.edx & 0xFFFFu) << 16 | (r.eax & 0xFFFFu));
}

}  // namespace

void SetErrorStopCleanup(void (*cleanup)()) { ErrorStopCleanup = cleanup; }

// ---------------------------------------------------------------------------------------------
// Run time

void EndProcess(uint8_t exit_code) {
  RegisterSet r = DosFunction(0x4C, exit_code);
  MachineInterrupt(0x21, &r);
  for (;;) {
  }
}

uint8_t* ReserveDataBuffer(uint16_t size) {
  uint16_t start = static_cast<uint16_t>((Dos.pool_used + 15u) & ~15u);
  if (size > kDataPoolBytes || start > kDataPoolBytes - size) FailCheckedCall(kOutOfMemory);
  Dos.pool_used = static_cast<uint16_t>(start + size);
  return Dos.pool + start;
}

uint32_t RealAddressOf(const void* data) {
  return MakeFarAddress(ProgramSegment(), static_cast<uint16_t>(NearOffset(data)));
}

// ---------------------------------------------------------------------------------------------
// Files and directories

void OpenExisting(DosFile& file, const CountedString& name, uint16_t record_size) {
  if (file.is_open) {
    RegisterSet close = DosFunction(0x3E);
    close.ebx = file.handle;
    CallDos(close);
  }
  file.name = name;
  file.record_size = record_size;
  file.is_open = false;
  DosName dos_name = NameOf(name, 79);
  RegisterSet r = DosFunction(0x3D, OpenMode);
  r.edx = NearOffset(dos_name.bytes);
  Dos.io_result = CallDos(r);
  if (Dos.io_result == 0) {
    file.handle = static_cast<uint16_t>(r.eax);
    file.is_open = true;
  }
}

uint8_t TakeIoResult() {
  uint8_t result = Dos.io_result;
  Dos.io_result = 0;
  return result;
}

void CheckIo() {
  uint8_t result = TakeIoResult();
  if (result != 0) FailCheckedCall(result);
}

void ReadBlock(DosFile& file, FarAddress buffer, uint16_t count) {
  RequireOpen(file);
  RegisterSet r = DosFunction(0x3F);
  r.ebx = file.handle;
  r.ecx = count;
  r.ds = static_cast<uint16_t>(buffer >> 16);
  r.edx = buffer & 0xFFFFu;
  CheckedDos(r);
  if ((r.eax & 0xFFFFu) < count) FailCheckedCall(100);
}

int32_t FilePosition(DosFile& file) {
  RequireOpen(file);
  return Seek(file, 1, 0);
}

int32_t FileLength(DosFile& file) {
  RequireOpen(file);
  int32_t position = Seek(file, 1, 0);
  int32_t length = Seek(file, 2, 0);
  Seek(file, 0, position);
  return length;
}

void CloseFile(DosFile& file) {
  RequireOpen(file);
  file.is_open = false;
  RegisterSet r = DosFunction(0x3E);
  r.ebx = file.handle;
  CheckedDos(r);
}

CountedString CurrentDirectory() {
  RegisterSet drive = DosFunction(0x19);
  CallDos(drive);
  char path[64] = {};
  RegisterSet r = DosFunction(0x47);
  r.edx = 0;  // the default drive
  r.esi = NearOffset(path);
  CallDos(r);
  CountedString text{};
  AppendChar(text, static_cast<uint8_t>('A' + (drive.eax & 0xFFu)));
  AppendText(text, MakeText(":\\"));
  for (uint8_t i = 0; i < sizeof path && path[i] != 0; ++i) AppendChar(text, static_cast<uint8_t>(path[i]));
  return text;
}

void ChangeDirectory(const CountedString& path) {
  Dos.io_result = 0;
  if (path.length >= 2 && path.text[1] == ':') {
    uint8_t letter = path.text[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
    uint8_t drive = static_cast<uint8_t>(letter - 'A');
    RegisterSet select = DosFunction(0x0E);
    select.edx = drive;
    CallDos(select);
    RegisterSet current = DosFunction(0x19);
    CallDos(current);
    if ((current.eax & 0xFFu) != drive) {
      Dos.io_result = 15;
      return;
    }
    if (path.length == 2) return;
  }
  DosName dos_name = NameOf(path, 255);
  RegisterSet r = DosFunction(0x3B);
  r.edx = NearOffset(dos_name.bytes);
  Dos.io_result = CallDos(r);
}

uint8_t FindFirstEntry(const CountedString& name, uint8_t attributes, SearchRecord& found) {
  RegisterSet area = DosFunction(0x1A);
  area.edx = NearOffset(Dos.transfer_area);
  CallDos(area);
  DosName dos_name = NameOf(name, 79);
  RegisterSet r = DosFunction(0x4E);
  r.ecx = attributes;
  r.edx = NearOffset(dos_name.bytes);
  uint8_t result = CallDos(r);
  if (result != 0) return result;
  const uint8_t* record = Dos.transfer_area;
  found.attributes = record[21];
  found.size = static_cast<int32_t>(record[26] | record[27] << 8 | record[28] << 16 |
                                    static_cast<uint32_t>(record[29]) << 24);
  found.name = CountedString{};
  for (uint8_t i = 30; i < 43 && record[i] != 0; ++i) AppendChar(found.name, record[i]);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Memory, command line, standard output, vectors

uint32_t FreeHeapTotal() {
  // DOS reports the largest block it could give in BX when asked for all of memory.
  RegisterSet r = DosFunction(0x48);
  r.ebx = 0xFFFF;
  CallDos(r);
  return (r.ebx & 0xFFFFu) * 16u;
}

FarAddress AllocateBlock(uint16_t size) {
  RegisterSet r = DosFunction(0x48);
  r.ebx = (static_cast<uint32_t>(size) + 15u) >> 4;
  if (CallDos(r) != 0) FailCheckedCall(kOutOfMemory);
  return MakeFarAddress(static_cast<uint16_t>(r.eax), 0);
}

void ReleaseBlock(FarAddress block, uint16_t) {
  RegisterSet r = DosFunction(0x49);
  r.es = static_cast<uint16_t>(block >> 16);
  CallDos(r);
}

CountedString CommandArgument(uint8_t n) {
  // The command tail in the PSP: a length byte at 80h, the characters from 81h.
  const FarAddress psp = MakeFarAddress(ProgramSegment(), 0);
  uint8_t length = FarPeek(psp, 0x80);
  if (length > 127) length = 127;
  uint8_t i = 0;
  for (uint8_t word = 1;; ++word) {
    while (i < length && FarPeek(psp, 0x81 + i) <= 32) ++i;
    uint8_t start = i;
    while (i < length && FarPeek(psp, 0x81 + i) > 32) ++i;
    if (start == i) return CountedString{};
    if (word == n) {
      CountedString text{};
      for (uint8_t k = start; k < i; ++k) AppendChar(text, FarPeek(psp, 0x81 + k));
      return text;
    }
  }
}

void WriteStandardOutput(const CountedString& text) {
  if (text.length == 0) return;  // a write of 0 bytes would truncate a redirected file
  RegisterSet r = DosFunction(0x40);
  r.ebx = 1;
  r.ecx = text.length;
  r.edx = NearOffset(text.text);
  CallDos(r);
}

FarAddress InterruptVector(uint8_t number) {
  RegisterSet r = DosFunction(0x35, number);
  CallDos(r);
  return MakeFarAddress(r.es, static_cast<uint16_t>(r.ebx));
}

// ---------------------------------------------------------------------------------------------
// BIOS video and ports

void BiosSetVideoMode(uint8_t mode) {
  RegisterSet r = ProgramRegisters();
  r.eax = mode;
  MachineInterrupt(0x10, &r);
}

void BiosLoadUserFont(const uint8_t* glyphs, uint8_t bytes_per_glyph, uint8_t block,
                      uint16_t count, uint16_t first_code) {
  RegisterSet r = ProgramRegisters();
  r.eax = 0x1100;
  r.ebx = static_cast<uint32_t>(bytes_per_glyph) << 8 | block;
  r.ecx = count;
  r.edx = first_code;
  r.ebp = NearOffset(glyphs);
  MachineInterrupt(0x10, &r);
}

void PortWriteByte(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void PortWriteWord(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

uint8_t PortReadByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

// ---------------------------------------------------------------------------------------------
// Keyboard, mouse, XMS

bool BiosKeyAvailable(uint16_t& key_word) {
  RegisterSet r = ProgramRegisters();
  r.eax = 0x0100;
  MachineInterrupt(0x16, &r);
  if (r.flags & kZeroFlag) return false;
  key_word = static_cast<uint16_t>(r.eax);
  return true;
}

uint16_t BiosReadKey() {
  RegisterSet r = ProgramRegisters();
  r.eax = 0x0000;
  MachineInterrupt(0x16, &r);
  return static_cast<uint16_t>(r.eax);
}

void MouseDriverCall(MouseRegisters& registers) {
  RegisterSet r = ProgramRegisters();
  r.eax = registers.ax;
  r.ebx = registers.bx;
  r.ecx = registers.cx;
  r.edx = registers.dx;
  MachineInterrupt(0x33, &r);
  registers.ax = static_cast<uint16_t>(r.eax);
  registers.bx = static_cast<uint16_t>(r.ebx);
  registers.cx = static_cast<uint16_t>(r.ecx);
  registers.dx = static_cast<uint16_t>(r.edx);
}

uint8_t XmsInstallCheck() {
  RegisterSet r = ProgramRegisters();
  r.eax = 0x4300;
  MachineInterrupt(0x2F, &r);
  return static_cast<uint8_t>(r.eax);
}

FarAddress XmsControlFunction() {
  RegisterSet r = ProgramRegisters();
  r.eax = 0x4310;
  MachineInterrupt(0x2F, &r);
  return MakeFarAddress(r.es, static_cast<uint16_t>(r.ebx));
}

void XmsDriverCall(FarAddress entry_point, XmsRegisters& registers) {
  RegisterSet r = ProgramRegisters();
  r.eax = registers.ax;
  r.ebx = registers.bx;
  r.edx = registers.dx;
  r.esi = NearOffset(registers.ds_si);
  MachineFarCall(entry_point, &r);
  registers.ax = static_cast<uint16_t>(r.eax);
  registers.bx = static_cast<uint16_t>(r.ebx);
  registers.dx = static_cast<uint16_t>(r.edx);
}
