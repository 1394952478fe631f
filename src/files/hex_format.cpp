#include "files/hex_format.h"

void InitHexFormat() {}
CountedString HexByte(uint8_t) { return CountedString{}; }
CountedString HexWord(uint16_t) { return CountedString{}; }
CountedString HexByteShort(uint8_t) { return CountedString{}; }
