// PILOTE.COM: runs a DOS program as a child under a script, the way the headless host drives
// the virtual PC. It takes over INT 16h and INT 33h; whenever the child polls and finds no
// input, the screen (cells, cursor, blink, font) is recorded when it changed since the last
// record and the next scripted key or mouse button change is delivered. With the script used
// up the child is ended. The child reaches the XMS driver through a face of the pilot's
// (INT 2Fh 4310h), which counts its calls and can show an older XMS version. Then the final
// screen, the exit code, the child's XMS calls and the XMS blocks it left behind are written
// to the dump file.
//
//   PILOTE case-file dump-file
//
// Case file: mouse (0 no driver, 1 driver without mouse, 2 mouse), buttons word (2 bytes),
// the KB of extended memory to leave free (2 bytes; FFFFh: take none away), the XMS version
// the driver shows (2 bytes, BCD; 0: its own), the program's path (length byte, bytes), its
// command tail (length byte, bytes), the event count (2 bytes), then per event a kind (0 key,
// 1 button down, 2 button up) and a word (the key word, or the button number).
//
// Dump file: "FDMP", exit code (the EXEC error when the child did not start), DOS termination
// type (EEh: the child did not start), script-used-up flag, frames-dropped
// flag, frame count (2 bytes), XMS blocks left (2 bytes), the child's XMS calls by function
// (256 words), then the frames and the final screen, each a ScreenRecord.
#include <cstddef>
#include <cstdint>

#include "machine_calls.h"
#include "platform/platform.h"

extern "C" {
void Int16Hook();
void Int33Hook();
uint32_t ExecProgram(const char* path, const void* parameter_block);
extern RegisterSet HookRegisters;
extern uint8_t HookChain;
extern FarAddress PreviousInt16;
void HookCall(uint32_t kind, RegisterSet* registers);
void Int2FHook();
extern FarAddress PreviousInt2F;
extern FarAddress RealXmsEntry;
extern uint16_t XmsShownVersion;
extern uint16_t XmsCallCounts[256];
}

namespace {

struct ScreenRecord {
  uint8_t cells[kScreenBytes];
  uint16_t cursor_location;
  uint8_t cursor_start;
  uint8_t cursor_end;
  uint8_t blink_enabled;
  uint8_t display_enabled;
  uint8_t reserved[2];
  uint8_t font[4096];
};
constexpr uint16_t kRecordParagraphs = (sizeof(ScreenRecord) + 15) / 16;
constexpr uint16_t kMaxFrames = 32;

struct Event {
  uint8_t kind;
  uint16_t word;
};

struct Pilot {
  uint8_t mouse_mode;
  uint16_t buttons_word;
  uint16_t xms_left_kb;
  char program[128];
  uint8_t tail[130];  // length byte, text, carriage return
  uint16_t event_count;
  uint16_t next_event;
  Event events[200];

  bool key_waiting;
  uint16_t key_word;
  uint16_t mouse_buttons;
  uint16_t last_reported_buttons;
  uint8_t script_used_up;
  uint8_t frames_dropped;

  uint16_t frame_segment;  // kMaxFrames records, one after the other
  uint16_t frame_count;
  ScreenRecord current;

  FarAddress xms_entry;
  uint16_t xms_taken[16];
  uint8_t xms_taken_count;
} State MODULE_STATE;

// ---------------------------------------------------------------------------------------------
// DOS

uint8_t Dos(RegisterSet& r) {
  MachineInterrupt(0x21, &r);
  return (r.flags & kCarryFlag) ? static_cast<uint8_t>(r.eax) : 0;
}

RegisterSet DosFunction(uint16_t ax) {
  RegisterSet r = ProgramRegisters();
  r.eax = ax;
  return r;
}

void SetVector(uint8_t number, uint32_t segment_offset) {
  RegisterSet r = DosFunction(static_cast<uint16_t>(0x2500 | number));
  r.ds = static_cast<uint16_t>(segment_offset >> 16);
  r.edx = segment_offset & 0xFFFFu;
  Dos(r);
}

uint32_t HandlerAddress(void (*handler)()) { return RealAddressOf(reinterpret_cast<const void*>(handler)); }

[[noreturn]] void Fail(uint8_t code) { EndProcess(code); }

// ---------------------------------------------------------------------------------------------
// Screen records

uint8_t CrtcRegister(uint8_t index) {
  uint8_t saved = PortReadByte(kCrtcIndexPort);
  PortWriteByte(kCrtcIndexPort, index);
  uint8_t value = PortReadByte(kCrtcDataPort);
  PortWriteByte(kCrtcIndexPort, saved);
  return value;
}

void ReadAttributeMode(ScreenRecord& record) {
  // The address register keeps the palette-address-source bit; it is read and put back, and
  // the flip-flop is left in the address state, as the program left it when it began to wait.
  PortReadByte(kInputStatusPort);
  uint8_t address = PortReadByte(kAttributePort);
  PortWriteByte(kAttributePort, static_cast<uint8_t>(kModeControl | (address & 0x20)));
  uint8_t mode = PortReadByte(kAttributeReadPort);
  PortReadByte(kInputStatusPort);
  PortWriteByte(kAttributePort, address);
  PortReadByte(kInputStatusPort);
  record.blink_enabled = (mode & 0x08) != 0;
  record.display_enabled = (address & 0x20) != 0;
}

void SequencerWrite(uint8_t index, uint8_t value) { PortWriteWord(0x3C4, static_cast<uint16_t>(value << 8 | index)); }
void GraphicsWrite(uint8_t index, uint8_t value) { PortWriteWord(0x3CE, static_cast<uint16_t>(value << 8 | index)); }

void ReadFont(uint8_t* font) {
  // Map plane 2, where the glyphs live, at A000h; then back to the text mode's odd/even B800h.
  SequencerWrite(0, 1);
  SequencerWrite(2, 4);
  SequencerWrite(4, 7);
  SequencerWrite(0, 3);
  GraphicsWrite(4, 2);
  GraphicsWrite(5, 0);
  GraphicsWrite(6, 4);
  const FarAddress plane = MakeFarAddress(0xA000, 0);
  for (uint16_t code = 0; code < 256; ++code)
    for (uint16_t line = 0; line < 16; ++line) font[code * 16 + line] = FarPeek(plane, static_cast<uint16_t>(code * 32 + line));
  SequencerWrite(0, 1);
  SequencerWrite(2, 3);
  SequencerWrite(4, 3);
  SequencerWrite(0, 3);
  GraphicsWrite(4, 0);
  GraphicsWrite(5, 0x10);
  GraphicsWrite(6, 0x0E);
}

void Capture(ScreenRecord& record) {
  for (uint16_t i = 0; i < kScreenBytes; ++i) record.cells[i] = FarPeek(kVideoMemory, i);
  record.cursor_location = static_cast<uint16_t>(CrtcRegister(kCrtcLocationHigh) << 8 | CrtcRegister(kCrtcLocationLow));
  record.cursor_start = CrtcRegister(kCrtcCursorStart);
  record.cursor_end = CrtcRegister(kCrtcCursorEnd);
  ReadAttributeMode(record);
  ReadFont(record.font);
}

FarAddress RecordAddress(uint16_t n) {
  return MakeFarAddress(static_cast<uint16_t>(State.frame_segment + n * kRecordParagraphs), 0);
}

bool SameAsRecord(const ScreenRecord& record, uint16_t n) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  FarAddress stored = RecordAddress(n);
  for (uint16_t i = 0; i < sizeof(ScreenRecord); ++i)
    if (FarPeek(stored, i) != bytes[i]) return false;
  return true;
}

void Store(const ScreenRecord& record, uint16_t n) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  FarAddress stored = RecordAddress(n);
  for (uint16_t i = 0; i < sizeof(ScreenRecord); ++i) FarPoke(stored, i, bytes[i]);
}

// ---------------------------------------------------------------------------------------------
// The child's waits

// The child found no input: record the screen, then deliver the next event or end the child.
void Idle() {
  Capture(State.current);
  if (State.frame_count == 0 || !SameAsRecord(State.current, static_cast<uint16_t>(State.frame_count - 1))) {
    if (State.frame_count < kMaxFrames) Store(State.current, State.frame_count++);
    else State.frames_dropped = 1;
  }
  if (State.next_event >= State.event_count) {
    State.script_used_up = 1;
    RegisterSet end = DosFunction(0x4CFF);  // ends the child, back in ProgramMain's EXEC
    Dos(end);
    for (;;) {
    }
  }
  const Event& event = State.events[State.next_event++];
  if (event.kind == 0) {
    State.key_waiting = true;
    State.key_word = event.word;
  } else {
    uint16_t bit = static_cast<uint16_t>(1u << event.word);
    if (event.kind == 1) State.mouse_buttons |= bit;
    else State.mouse_buttons = static_cast<uint16_t>(State.mouse_buttons & ~bit);
  }
}

void Keyboard(RegisterSet& r) {
  uint8_t function = static_cast<uint8_t>(r.eax >> 8);
  if (function == 0x00 || function == 0x10) {
    while (!State.key_waiting) Idle();
    State.key_waiting = false;
    r.eax = State.key_word;
  } else if (function == 0x01 || function == 0x11) {
    if (!State.key_waiting) Idle();
    if (State.key_waiting) {
      r.eax = State.key_word;
      r.flags = 0;
    } else {
      r.flags = kZeroFlag;
    }
  } else {
    HookChain = 1;
  }
}

void Mouse(RegisterSet& r) {
  switch (static_cast<uint16_t>(r.eax)) {
    case 0x00:
      r.eax = State.mouse_mode == 2 ? 0xFFFF : 0;
      r.ebx = State.mouse_mode == 2 ? State.buttons_word : 0;
      break;
    case 0x03:
      if (State.mouse_buttons == State.last_reported_buttons) Idle();
      State.last_reported_buttons = State.mouse_buttons;
      r.ebx = State.mouse_buttons;
      r.ecx = 0;
      r.edx = 0;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Case and dump files

uint16_t ReadFile(const CountedString& name, uint8_t* buffer, uint16_t size) {
  char path[80] = {};
  for (uint8_t i = 0; i < name.length && i < 79; ++i) path[i] = static_cast<char>(name.text[i]);
  RegisterSet open = DosFunction(0x3D00);
  open.edx = NearOffset(path);
  if (Dos(open) != 0) Fail(250);
  RegisterSet read = DosFunction(0x3F00);
  read.ebx = open.eax & 0xFFFF;
  read.ecx = size;
  read.edx = NearOffset(buffer);
  if (Dos(read) != 0) Fail(250);
  RegisterSet close = DosFunction(0x3E00);
  close.ebx = open.eax & 0xFFFF;
  Dos(close);
  return static_cast<uint16_t>(read.eax);
}

void LoadCase(const CountedString& name) {
  static uint8_t bytes[1024];
  uint16_t size = ReadFile(name, bytes, sizeof bytes);
  uint16_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? bytes[at++] : 0; };
  State.mouse_mode = next();
  State.buttons_word = next();
  State.buttons_word = static_cast<uint16_t>(State.buttons_word | next() << 8);
  State.xms_left_kb = next();
  State.xms_left_kb = static_cast<uint16_t>(State.xms_left_kb | next() << 8);
  XmsShownVersion = next();
  XmsShownVersion = static_cast<uint16_t>(XmsShownVersion | next() << 8);
  uint8_t length = next();
  for (uint8_t i = 0; i < length && i < sizeof State.program - 1; ++i) State.program[i] = static_cast<char>(next());
  length = next();
  if (length > 126) length = 126;
  State.tail[0] = length;
  for (uint8_t i = 0; i < length; ++i) State.tail[1 + i] = next();
  State.tail[1 + length] = '\r';
  State.event_count = next();
  State.event_count = static_cast<uint16_t>(State.event_count | next() << 8);
  if (State.event_count > sizeof State.events / sizeof State.events[0]) Fail(251);
  for (uint16_t i = 0; i < State.event_count; ++i) {
    State.events[i].kind = next();
    State.events[i].word = next();
    State.events[i].word = static_cast<uint16_t>(State.events[i].word | next() << 8);
  }
}

void WriteBytes(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  RegisterSet r = DosFunction(0x4000);
  r.ebx = handle;
  r.ecx = count;
  r.ds = segment;
  r.edx = offset;
  if (Dos(r) != 0 || static_cast<uint16_t>(r.eax) != count) Fail(252);
}

// ---------------------------------------------------------------------------------------------
// Extended memory taken away from the child, and what the child left

uint16_t Xms(uint16_t ax, uint16_t dx, uint16_t* bx = nullptr) {
  XmsRegisters r{};
  r.eax = ax;
  r.edx = dx;
  XmsDriverCall(State.xms_entry, r);
  if (bx != nullptr) *bx = static_cast<uint16_t>(r.ebx);
  return static_cast<uint16_t>(r.eax);
}

// Allocates extended memory until at most `left_kb` KB stay free.
void TakeXmsLeaving(uint16_t left_kb) {
  if (XmsInstallCheck() != 0x80) return;
  State.xms_entry = XmsControlFunction();
  while (State.xms_taken_count < 16) {
    uint16_t largest = Xms(0x0800, 0);
    if (largest <= left_kb) break;
    XmsRegisters r{};
    r.eax = 0x0900;
    r.edx = static_cast<uint16_t>(largest - left_kb);
    XmsDriverCall(State.xms_entry, r);
    if (static_cast<uint16_t>(r.eax) != 1) break;
    State.xms_taken[State.xms_taken_count++] = static_cast<uint16_t>(r.edx);
  }
}

// Frees every XMS block still allocated; gives how many of them the child left.
uint16_t ReleaseXms() {
  if (XmsInstallCheck() != 0x80) return 0;
  State.xms_entry = XmsControlFunction();
  uint16_t left = 0;
  for (uint16_t handle = 1; handle < 256; ++handle) {
    uint16_t bx = 0;
    if (Xms(0x0E00, handle, &bx) != 1) continue;
    bool taken = false;
    for (uint8_t i = 0; i < State.xms_taken_count; ++i) taken = taken || State.xms_taken[i] == handle;
    if (!taken) ++left;
    Xms(0x0A00, handle);
  }
  return left;
}

}  // namespace

void HookCall(uint32_t kind, RegisterSet* registers) {
  if (kind == 0x16) Keyboard(*registers);
  else Mouse(*registers);
}

void ProgramMain() {
  CountedString case_name = CommandArgument(1);
  CountedString dump_name = CommandArgument(2);
  if (case_name.length == 0 || dump_name.length == 0) Fail(253);
  LoadCase(case_name);
  State.last_reported_buttons = 0xFFFF;  // a first read of the buttons reports at once

  RegisterSet block = DosFunction(0x4800);
  block.ebx = kMaxFrames * kRecordParagraphs;
  if (Dos(block) != 0) Fail(254);
  State.frame_segment = static_cast<uint16_t>(block.eax);
  if (State.xms_left_kb != 0xFFFF) TakeXmsLeaving(State.xms_left_kb);

  const FarAddress previous_int33 = InterruptVector(0x33);
  PreviousInt16 = InterruptVector(0x16);
  PreviousInt2F = InterruptVector(0x2F);
  const bool xms_face = XmsInstallCheck() == 0x80;
  if (xms_face) RealXmsEntry = XmsControlFunction();
  SetVector(0x16, HandlerAddress(Int16Hook));
  SetVector(0x33, State.mouse_mode == 0 ? 0 : HandlerAddress(Int33Hook));
  if (xms_face) SetVector(0x2F, HandlerAddress(Int2FHook));

  struct ExecBlock {
    uint16_t environment;
    uint32_t tail, fcb1, fcb2;
  } __attribute__((packed)) exec{};
  const uint16_t segment = ProgramSegment();
  exec.tail = MakeFarAddress(segment, static_cast<uint16_t>(NearOffset(State.tail)));
  exec.fcb1 = MakeFarAddress(segment, 0x5C);
  exec.fcb2 = MakeFarAddress(segment, 0x6C);
  uint32_t exec_result = ExecProgram(State.program, &exec);

  SetVector(0x16, PreviousInt16);
  SetVector(0x33, previous_int33);
  SetVector(0x2F, PreviousInt2F);
  RegisterSet child = DosFunction(0x4D00);
  Dos(child);
  uint16_t xms_left = ReleaseXms();
  Capture(State.current);

  char path[80] = {};
  for (uint8_t i = 0; i < dump_name.length && i < 79; ++i) path[i] = static_cast<char>(dump_name.text[i]);
  RegisterSet create = DosFunction(0x3C00);
  create.ecx = 0;
  create.edx = NearOffset(path);
  if (Dos(create) != 0) Fail(252);
  uint16_t handle = static_cast<uint16_t>(create.eax);
  const bool started = (exec_result >> 16) == 0;
  const uint8_t exit_code = static_cast<uint8_t>(started ? child.eax : exec_result);
  const uint8_t termination = static_cast<uint8_t>(started ? child.eax >> 8 : 0xEE);
  uint8_t header[12] = {'F', 'D', 'M', 'P', exit_code, termination, State.script_used_up,
                        State.frames_dropped, static_cast<uint8_t>(State.frame_count),
                        static_cast<uint8_t>(State.frame_count >> 8), static_cast<uint8_t>(xms_left),
                        static_cast<uint8_t>(xms_left >> 8)};
  WriteBytes(handle, segment, static_cast<uint16_t>(NearOffset(header)), sizeof header);
  WriteBytes(handle, segment, static_cast<uint16_t>(NearOffset(XmsCallCounts)), sizeof XmsCallCounts);
  for (uint16_t n = 0; n < State.frame_count; ++n)
    WriteBytes(handle, static_cast<uint16_t>(RecordAddress(n) >> 16), 0, sizeof(ScreenRecord));
  WriteBytes(handle, segment, static_cast<uint16_t>(NearOffset(&State.current)), sizeof(ScreenRecord));
  RegisterSet close = DosFunction(0x3E00);
  close.ebx = handle;
  Dos(close);
  EndProcess(0);
}
