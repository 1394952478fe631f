// Memory outside the program's data segment (video memory, the BIOS data area, heap blocks),
// reached by real-mode address. The accessors are inline and come from the platform variant's
// far_memory_access.h, found on the include path of the build.
#pragma once

#include <cstdint>

// A real-mode address: segment in the high word, offset in the low word.
using FarAddress = uint32_t;

constexpr FarAddress MakeFarAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

// Declared by far_memory_access.h:
//   uint8_t  FarPeek(FarAddress base, uint16_t offset);
//   void     FarPoke(FarAddress base, uint16_t offset, uint8_t value);
//   void     FarFillDwords(FarAddress base, uint16_t offset, uint32_t value, uint16_t count);
//   void     FarMoveDwords(FarAddress base, uint16_t to, uint16_t from, uint16_t count);
//            (ascending 4-byte moves inside one segment)
//   uint64_t FarPeekQword(FarAddress base, uint16_t offset)
//            (8 bytes whose offsets do not wrap, the first in the low byte)
#include "far_memory_access.h"
