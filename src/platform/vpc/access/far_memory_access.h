// Far memory of the virtual PC: real-mode addresses resolve into its 1 MB of conventional memory.
#pragma once

#include <cstdint>
#include <cstring>

// The virtual PC's conventional memory (1 MB plus the 64 KB the A20-off wrap could reach).
extern uint8_t* ConventionalMemory;

inline uint32_t LinearAddress(uint32_t far_address, uint16_t offset) {
  return (far_address >> 16) * 16u + ((far_address + offset) & 0xFFFFu);
}

inline uint8_t FarPeek(uint32_t base, uint16_t offset) {
  return ConventionalMemory[LinearAddress(base, offset)];
}

inline void FarPoke(uint32_t base, uint16_t offset, uint8_t value) {
  ConventionalMemory[LinearAddress(base, offset)] = value;
}

inline void FarFillDwords(uint32_t base, uint16_t offset, uint32_t value, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t* p = ConventionalMemory + LinearAddress(base, static_cast<uint16_t>(offset + 4 * i));
    std::memcpy(p, &value, 4);
  }
}

inline void FarMoveDwords(uint32_t base, uint16_t to, uint16_t from, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t value;
    std::memcpy(&value, ConventionalMemory + LinearAddress(base, static_cast<uint16_t>(from + 4 * i)), 4);
    std::memcpy(ConventionalMemory + LinearAddress(base, static_cast<uint16_t>(to + 4 * i)), &value, 4);
  }
}


// The 8 bytes at a far address whose offsets do not wrap, the first in the low byte (the host is
// little-endian, as the PC is).
inline uint64_t FarPeekQword(uint32_t base, uint16_t offset) {
  uint64_t word;
  std::memcpy(&word, ConventionalMemory + LinearAddress(base, offset), 8);
  return word;
}
