// The virtual PC's run-time start-up, memory and process services.
#include "machine.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "host.h"
#include "machine_internal.h"
#include "platform/dos_services.h"
#include "platform/platform.h"

uint8_t* ConventionalMemory = nullptr;
Machine* CurrentMachine = nullptr;

extern "C" {
// The program's state area (see MODULE_STATE), bounded by the linker.
extern uint8_t __start_feuilloir_state[] __attribute__((weak));
extern uint8_t __stop_feuilloir_state[] __attribute__((weak));
}

namespace {

// Clears every module's state record, as DOS's run-time start-up clears the uninitialised
// globals. Written as a plain loop outside the sanitizers: the area is one linker section.
__attribute__((no_sanitize_address)) void ClearModuleState() {
  volatile uint8_t* p = __start_feuilloir_state;
  volatile uint8_t* end = __stop_feuilloir_state;
  while (p != end) *p++ = 0;
}

constexpr uint32_t kDataBuffersStart = kDataSegmentLinear + 0x100;

}  // namespace

bool ScreenState::SameAs(const ScreenState& other) const {
  return std::memcmp(cells, other.cells, sizeof cells) == 0 &&
         cursor_location == other.cursor_location && cursor_start == other.cursor_start &&
         cursor_end == other.cursor_end && blink_enabled == other.blink_enabled &&
         display_enabled == other.display_enabled && user_font == other.user_font &&
         std::memcmp(font, other.font, sizeof font) == 0;
}

Machine::Machine(const MachineSettings& s, Host& h)
    : settings(s), host(h), memory(static_cast<uint8_t*>(std::calloc(kMemoryBytes, 1)), std::free) {
  if (memory == nullptr) throw std::bad_alloc();
  data_buffer_next = kDataBuffersStart;

  // Drivers present themselves by code at the addresses their vectors hold.
  if (settings.mouse_driver_installed) {
    const uint8_t driver_code[4] = {0xEB, 0x03, 0x90, 0xCF};
    std::memcpy(&memory[kMouseDriverLinear], driver_code, 4);
    SetInterruptVector(*this, 0x33, MakeFarAddress(kMouseDriverLinear >> 4, 0));
  }
  const uint8_t xms_code[4] = {0xEB, 0x03, 0x90, 0xCB};
  std::memcpy(&memory[kXmsEntryLinear], xms_code, 4);

  uint32_t heap = settings.heap_bytes;
  if (heap > kHeapEndLinear - kHeapLinear) heap = kHeapEndLinear - kHeapLinear;
  if (heap > 0) heap_free.push_back({kHeapLinear, heap});

  InitialiseDos(*this);
  BiosSetVideoModeOn(*this, 3);
}

Machine::~Machine() {
  // DOS closes the files of a process that ends; the XMS driver keeps its blocks, but they go
  // with the machine. A reader's helper stops before the file it reads is closed.
  for (auto& [handle, file] : dos.files) {
    file.reader.reset();
    if (file.fd >= 0) close(file.fd);
  }
}

void Machine::PushKey(uint16_t key_word) { key_buffer.push_back(key_word); }

void Machine::SetMouseButton(int button, bool down) {
  uint16_t bit = static_cast<uint16_t>(1u << button);
  mouse_buttons = down ? (mouse_buttons | bit) : (mouse_buttons & ~bit);
}

void Machine::CaptureScreen(ScreenState& out) const {
  std::memcpy(out.cells, &memory[kVideoLinear], sizeof out.cells);
  out.cursor_location = static_cast<uint16_t>(crtc[kCrtcLocationHigh] << 8 | crtc[kCrtcLocationLow]);
  out.cursor_start = crtc[kCrtcCursorStart];
  out.cursor_end = crtc[kCrtcCursorEnd];
  out.blink_enabled = (attribute_registers[kModeControl] & 0x08) != 0;
  out.display_enabled = (attribute_address & 0x20) != 0;
  out.user_font = user_font;
  std::memcpy(out.font, font, sizeof out.font);
}

void Machine::IdlePoll() { host.Idle(*this); }

void SetInterruptVector(Machine& machine, uint8_t number, FarAddress address) {
  uint8_t* entry = &machine.memory[number * 4u];
  entry[0] = static_cast<uint8_t>(address);
  entry[1] = static_cast<uint8_t>(address >> 8);
  entry[2] = static_cast<uint8_t>(address >> 16);
  entry[3] = static_cast<uint8_t>(address >> 24);
}

RunOutcome RunProgram(const MachineSettings& settings, Host& host, void (*entry)()) {
  RunOutcome outcome;
  Machine machine(settings, host);
  Machine* previous = CurrentMachine;
  uint8_t* previous_memory = ConventionalMemory;
  CurrentMachine = &machine;
  ConventionalMemory = machine.memory.get();
  ClearModuleState();
  try {
    entry();
    outcome.exit_code = 0;
  } catch (const ProcessEnded& end) {
    outcome.exit_code = end.exit_code;
  } catch (const InputExhausted&) {
    outcome.input_exhausted = true;
    outcome.exit_code = -1;
  } catch (const MachineFault& fault) {
    outcome.internal_error = fault.what;
    outcome.exit_code = -1;
  }
  host.Ended(machine, outcome.exit_code);
  CurrentMachine = previous;
  ConventionalMemory = previous_memory;
  return outcome;
}

// ---------------------------------------------------------------------------------------------
// Run time

void EndProcess(uint8_t exit_code) { throw ProcessEnded{exit_code}; }

uint8_t* ReserveDataBuffer(uint16_t size) {
  Machine& m = *CurrentMachine;
  uint32_t linear = (m.data_buffer_next + 15) & ~15u;
  if (linear + size > kDataSegmentLinear + 0x10000) throw MachineFault{"data segment full"};
  m.data_buffer_next = linear + size;
  return &m.memory[linear];
}

uint32_t RealAddressOf(const void* data) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint8_t* base = CurrentMachine->memory.get();
  if (p < base + kDataSegmentLinear || p >= base + kDataSegmentLinear + 0x10000)
    throw MachineFault{"real-mode address of data outside the data segment"};
  return MakeFarAddress(kDataSegmentLinear >> 4, static_cast<uint16_t>(p - base - kDataSegmentLinear));
}

// ---------------------------------------------------------------------------------------------
// DOS memory, command line, standard output, vectors

uint32_t FreeHeapTotal() {
  uint32_t total = 0;
  for (const Machine::HeapBlock& block : CurrentMachine->heap_free) total += block.size;
  return total;
}

FarAddress AllocateBlock(uint16_t size) {
  auto& free_list = CurrentMachine->heap_free;
  for (size_t i = 0; i < free_list.size(); ++i) {
    if (free_list[i].size < size) continue;
    uint32_t linear = free_list[i].linear;
    free_list[i].linear += size;
    free_list[i].size -= size;
    if (free_list[i].size == 0) free_list.erase(free_list.begin() + static_cast<long>(i));
    return MakeFarAddress(static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15));
  }
  throw MachineFault{"heap block asked for beyond the free heap"};
}

void ReleaseBlock(FarAddress block, uint16_t size) {
  auto& free_list = CurrentMachine->heap_free;
  uint32_t linear = (block >> 16) * 16u + (block & 0xFFFFu);
  size_t i = 0;
  while (i < free_list.size() && free_list[i].linear < linear) ++i;
  free_list.insert(free_list.begin() + static_cast<long>(i), {linear, size});
  // Merge with the neighbours so that FreeHeapTotal's blocks stay whole.
  for (size_t k = free_list.size() - 1; k > 0; --k) {
    if (free_list[k - 1].linear + free_list[k - 1].size == free_list[k].linear) {
      free_list[k - 1].size += free_list[k].size;
      free_list.erase(free_list.begin() + static_cast<long>(k));
    }
  }
}

void ConsoleWrite(const CountedString& text) {
  for (size_t i = 0; i < text.length; ++i) TeletypeOutput(*CurrentMachine, text.text[i]);
}

void WriteStandardOutput(const CountedString& text) {
  Machine& m = *CurrentMachine;
  if (m.settings.stdout_redirected) {
    m.host.RedirectedOutput(text.text, text.length);
    return;
  }
  ConsoleWrite(text);
}

FarAddress InterruptVector(uint8_t number) {
  const uint8_t* entry = &CurrentMachine->memory[number * 4u];
  return static_cast<uint32_t>(entry[0]) | static_cast<uint32_t>(entry[1]) << 8 |
         static_cast<uint32_t>(entry[2]) << 16 | static_cast<uint32_t>(entry[3]) << 24;
}
