// BIOS key words (scan code high, character low) of the keys a host can deliver, as INT 16h
// function 00h gives them on a PC with a US enhanced keyboard. That function hands the grey
// cursor keys over as the keypad's and drops the keystrokes that only the enhanced function
// 10h reports (F11 and F12, Ctrl or Alt with most cursor keys, Alt with some punctuation): for
// those the word is 0, a key that reaches the PC as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
// F1 to F10: scan codes 3Bh to 44h, no character. F11 and F12 (85h and 86h, with Shift, Ctrl
// and Alt 87h to 8Ch) only function 10h reports: 0.
constexpr uint16_t FunctionKey(int n) {
  return n >= 1 && n <= 10 ? static_cast<uint16_t>((0x3A + n) << 8) : 0;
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

// The word of Tab, an arrow, Home, End, Page Up, Page Down, Insert, Delete or F1 to F10
// (`plain`, the key's own word) held with `modifiers`, 0 where function 00h gives none. As on
// the PC, Alt counts before Ctrl and Ctrl before Shift; where the PC gives nothing of its own
// (Shift with an arrow), the plain word. Any other word comes back unchanged.
uint16_t WithModifiers(uint16_t plain, uint8_t modifiers);
// Alt with the key that types `c` (a letter, digit, punctuation mark or space, shifted or
// not: Alt+! is Alt+1), 0 where function 00h gives none; nothing for a character that no key
// of the keyboard types.
std::optional<uint16_t> Alt(char c);
// The plain word of a key by its name: Enter, Escape, Backspace, Tab, Space, Up, Down, Left,
// Right, Home, End, PageUp, PageDown, Insert, Delete (a browser's names ArrowUp, ArrowDown,
// ArrowLeft, ArrowRight and " " too); nothing for any other name.
std::optional<uint16_t> Named(std::string_view name);
}  // namespace key_words
