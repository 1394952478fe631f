#include "input/keyboard.h"

#include "platform/platform.h"

void InitKeyboard() {}

bool KeyWaiting() {
  uint16_t key_word;
  return BiosKeyAvailable(key_word);
}

// The BIOS word holds the scan code high and the character low; a character code of 0 marks a
// key that produces none, known then by its scan code with bit 7 set.
uint8_t ReadKeyCode() {
  const uint16_t key_word = BiosReadKey();
  const uint8_t character = static_cast<uint8_t>(key_word & 0xFF);
  if (character != 0) return character;
  return static_cast<uint8_t>((key_word >> 8) | 0x80);
}
