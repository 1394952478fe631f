// Hexadecimal texts with a trailing "h".
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

void InitHexFormat();                   // nothing to set
CountedString HexByte(uint8_t value);   // 0Ah
CountedString HexWord(uint16_t value);  // 00A0h
CountedString HexByteShort(uint8_t value);  // 0h, 0Ah, 25h, 0A5h
