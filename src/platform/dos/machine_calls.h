// The DOS build's gateways to DOS, the BIOS and the drivers (startup.S). A call loads every
// register from the set, runs the interrupt or far call, and stores every register and the
// flags back: whatever the handler changes (upper halves of 32-bit registers included) can
// never leak into the compiler's code.
#pragma once

#include <cstdint>

struct RegisterSet {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
  uint16_t ds, es;
  uint16_t flags;
};

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

extern "C" void MachineInterrupt(uint32_t number, RegisterSet* registers);
extern "C" void MachineFarCall(uint32_t entry_point, RegisterSet* registers);

// The INT 24h handler's note of the last device error: its number plus one, 0 when none.
extern "C" uint16_t DeviceErrorPlusOne;

// The program's own segment (CS = DS = ES = SS of the .COM, also its PSP).
inline uint16_t ProgramSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// A register set with DS and ES at the program's segment.
inline RegisterSet ProgramRegisters() {
  RegisterSet r{};
  r.ds = r.es = ProgramSegment();
  return r;
}

// The 16-bit offset of a near object of the program (its segment is ProgramSegment).
inline uint32_t NearOffset(const void* data) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}
