#include "input/keyboard.h"

#include "platform/platform.h"

void InitKeyboard() {}
bool KeyWaiting() {
  uint16_t word;
  return BiosKeyAvailable(word);
}
uint8_t ReadKeyCode() {
  uint16_t word = BiosReadKey();
  uint8_t character = static_cast<uint8_t>(word);
  return character != 0 ? character : static_cast<uint8_t>((word >> 8) | 0x80);
}
