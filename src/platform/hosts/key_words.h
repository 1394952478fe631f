// BIOS key words (scan code high, character low) of the keys a host can deliver, as a US PC
// keyboard gives them through INT 16h.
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
// F1 to F12: scan codes 3Bh to 44h, then 85h and 86h, no character.
constexpr uint16_t FunctionKey(int n) {
  return static_cast<uint16_t>((n <= 10 ? 0x3A + n : 0x85 + n - 11) << 8);
}
// A character typed as itself (code page 850), with no scan code of its own.
constexpr uint16_t Character(uint8_t code) { return code; }
// Ctrl+letter: the control code 01h-1Ah.
constexpr uint16_t Control(char letter) {
  return static_cast<uint16_t>((letter | 0x20) - 'a' + 1);
}

// Modifier keys held with a key, as bits.
constexpr uint8_t kShift = 1;
constexpr uint8_t kAlt = 2;
constexpr uint8_t kCtrl = 4;

// The word of Tab, an arrow, Home, End, Page Up, Page Down, Insert, Delete or F1 to F12
// (`plain`, the key's own word) held with `modifiers`. As on the PC, Alt counts before Ctrl and
// Ctrl before Shift; where the PC gives nothing of its own (Shift with an arrow), the plain
// word. Any other word comes back unchanged.
uint16_t WithModifiers(uint16_t plain, uint8_t modifiers);
// Alt with the key that types `c` (a letter, digit, punctuation mark or space, shifted or
// not: Alt+! is Alt+1); 0 for a character no key of the keyboard types.
uint16_t Alt(char c);
}  // namespace key_words
