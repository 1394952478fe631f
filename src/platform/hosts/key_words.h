// BIOS key words (scan code high, character low) of the keys a host can deliver.
#pragma once

#include <cstdint>

namespace key_words {
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEscape = 0x011B;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
// F1 to F10: scan codes 3Bh to 44h, no character.
constexpr uint16_t FunctionKey(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
// A character typed as itself (code page 850), with no scan code of its own.
constexpr uint16_t Character(uint8_t code) { return code; }
// Ctrl+letter: the control code 01h-1Ah.
constexpr uint16_t Control(char letter) {
  return static_cast<uint16_t>((letter | 0x20) - 'a' + 1);
}
// Alt+letter: the letter's scan code and no character.
uint16_t Alt(char letter);
}  // namespace key_words
