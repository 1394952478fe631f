// Far memory of the real machine: a real-mode address is loaded into FS (single bytes) or ES
// (32-bit string operations) for the one access. The program itself runs with CS = DS = ES = SS,
// so ES is put back at once; the compiler's own string instructions rely on it.
#pragma once

#include <cstdint>

inline uint16_t FarSegmentOf(uint32_t base) { return static_cast<uint16_t>(base >> 16); }

// The offset inside the segment, wrapping at 64 KB as the processor does.
inline uint32_t FarOffsetOf(uint32_t base, uint16_t offset) {
  return static_cast<uint16_t>(static_cast<uint16_t>(base) + offset);
}

inline uint8_t FarPeek(uint32_t base, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(FarSegmentOf(base)), "r"(FarOffsetOf(base, offset))
               : "memory");
  return value;
}

inline void FarPoke(uint32_t base, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(FarSegmentOf(base)), "r"(FarOffsetOf(base, offset)), "q"(value)
               : "memory");
}

inline void FarFillDwords(uint32_t base, uint16_t offset, uint32_t value, uint16_t count) {
  uint32_t to = FarOffsetOf(base, offset);
  uint32_t n = count;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosl\n\tpopw %%es"
               : "+D"(to), "+c"(n)
               : "a"(value), "r"(FarSegmentOf(base))
               : "memory", "cc");
}

// Ascending 4-byte moves inside one segment.
inline void FarMoveDwords(uint32_t base, uint16_t to, uint16_t from, uint16_t count) {
  uint32_t destination = FarOffsetOf(base, to);
  uint32_t source = FarOffsetOf(base, from);
  uint32_t n = count;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w3, %%ds\n\t"
      "rep movsl\n\tpopw %%es\n\tpopw %%ds"
      : "+D"(destination), "+S"(source), "+c"(n)
      : "a"(static_cast<uint32_t>(FarSegmentOf(base)))
      : "memory", "cc");
}

// The 8 bytes at a far address whose offsets do not wrap, the first in the low byte.
inline uint64_t FarPeekQword(uint32_t base, uint16_t offset) {
  uint32_t low, high;
  asm volatile("movw %w2, %%fs\n\tmovl %%fs:(%3), %0\n\tmovl %%fs:4(%3), %1"
               : "=&r"(low), "=r"(high)
               : "r"(FarSegmentOf(base)), "r"(FarOffsetOf(base, offset))
               : "memory");
  return static_cast<uint64_t>(high) << 32 | low;
}
