// The platform over the real machine: DOS (INT 21h), the BIOS (INT 10h, INT 16h), the mouse
// driver (INT 33h), the XMS driver (INT 2Fh and its entry point) and the VGA ports.
#include "machine_calls.h"
#include "platform/dos_services.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kDataPoolBytes = 2048;
constexpr uint8_t kOutOfMemory = 203;

struct DosState {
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

// DOS function 42h: moves the position of `handle`; the new position.
uint8_t Seek(uint16_t handle, uint8_t origin, int32_t distance, int32_t& position) {
  RegisterSet r = DosFunction(0x42, origin);
  r.ebx = handle;
  r.ecx = static_cast<uint32_t>(distance) >> 16;
  r.edx = static_cast<uint32_t>(distance) & 0xFFFFu;
  uint8_t result = CallDos(r);
  position = static_cast<int32_t>((r.edx & 0xFFFFu) << 16 | (r.eax & 0xFFFFu));
  return result;
}

}  // namespace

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
  if (size > kDataPoolBytes || start > kDataPoolBytes - size) RunTimeErrorStop(kOutOfMemory);
  Dos.pool_used = static_cast<uint16_t>(start + size);
  return Dos.pool + start;
}

uint32_t RealAddressOf(const void* data) {
  return MakeFarAddress(ProgramSegment(), static_cast<uint16_t>(NearOffset(data)));
}

// ---------------------------------------------------------------------------------------------
// Files and directories

uint8_t DosOpen(const CountedString& name, uint8_t access, uint16_t& handle) {
  DosName dos_name = NameOf(name, 79);
  RegisterSet r = DosFunction(0x3D, access);
  r.edx = NearOffset(dos_name.bytes);
  uint8_t result = CallDos(r);
  if (result == 0) handle = static_cast<uint16_t>(r.eax);
  return result;
}

uint8_t DosClose(uint16_t handle) {
  RegisterSet r = DosFunction(0x3E);
  r.ebx = handle;
  return CallDos(r);
}

uint8_t DosRead(uint16_t handle, FarAddress buffer, uint16_t count, uint16_t& got) {
  RegisterSet r = DosFunction(0x3F);
  r.ebx = handle;
  r.ecx = count;
  r.ds = static_cast<uint16_t>(buffer >> 16);
  r.edx = buffer & 0xFFFFu;
  uint8_t result = CallDos(r);
  got = static_cast<uint16_t>(r.eax);
  return result;
}

uint8_t DosPosition(uint16_t handle, int32_t& position) { return Seek(handle, 1, 0, position); }

uint8_t DosSize(uint16_t handle, int32_t& size) {
  int32_t position = 0, back = 0;
  if (uint8_t result = Seek(handle, 1, 0, position)) return result;
  if (uint8_t result = Seek(handle, 2, 0, size)) return result;
  return Seek(handle, 0, position, back);
}

uint8_t DosDefaultDrive() {
  RegisterSet r = DosFunction(0x19);
  CallDos(r);
  return static_cast<uint8_t>(r.eax);
}

void DosSelectDrive(uint8_t drive) {
  RegisterSet r = DosFunction(0x0E);
  r.edx = drive;
  CallDos(r);
}

uint8_t DosSetDirectory(const CountedString& path) {
  DosName dos_name = NameOf(path, 255);
  RegisterSet r = DosFunction(0x3B);
  r.edx = NearOffset(dos_name.bytes);
  return CallDos(r);
}

CountedString DosCurrentPath() {
  char path[64] = {};
  RegisterSet r = DosFunction(0x47);
  r.edx = 0;  // the default drive
  r.esi = NearOffset(path);
  CallDos(r);
  CountedString text{};
  for (uint8_t i = 0; i < sizeof path && path[i] != 0; ++i) AppendChar(text, static_cast<uint8_t>(path[i]));
  return text;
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
  if (CallDos(r) != 0) RunTimeErrorStop(kOutOfMemory);
  return MakeFarAddress(static_cast<uint16_t>(r.eax), 0);
}

void ReleaseBlock(FarAddress block, uint16_t) {
  RegisterSet r = DosFunction(0x49);
  r.es = static_cast<uint16_t>(block >> 16);
  CallDos(r);
}

// The words of the command tail in the PSP (a length byte at 80h, the characters from 81h),
// separated by characters of code 32 or less.
CountedString CommandArgument(uint8_t n) {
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

void ConsoleWrite(const CountedString& text) {
  for (uint8_t i = 0; i < text.length; ++i) {
    RegisterSet r = ProgramRegisters();
    r.eax = 0x0E00u | text.text[i];
    MachineInterrupt(0x10, &r);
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
  r.eax = registers.eax;
  r.ebx = registers.ebx;
  r.edx = registers.edx;
  r.esi = NearOffset(registers.ds_si);
  MachineFarCall(entry_point, &r);
  registers.eax = r.eax;
  registers.ebx = r.ebx;
  registers.edx = r.edx;
}
