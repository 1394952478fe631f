#include "key_words.h"

namespace {

// The keys that have a word of their own with Shift, Ctrl or Alt (the grey cursor keys and
// the function keys of an enhanced keyboard).
struct ModifiedKey {
  uint16_t plain, shift, ctrl, alt;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // Page Up
    {0x5100, 0x5100, 0x7600, 0xA100},  // Page Down
    {0x5200, 0x5200, 0x9200, 0xA200},  // Insert
    {0x5300, 0x5300, 0x9300, 0xA300},  // Delete
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// The keys of a US keyboard that type a printable character: unshifted, shifted, and the word
// the key gives with Alt (the digit row has Alt words of its own, 78h to 83h).
struct PrintingKey {
  char plain, shifted;
  uint16_t alt;
};
constexpr PrintingKey kPrintingKeys[] = {
    {'1', '!', 0x7800}, {'2', '@', 0x7900}, {'3', '#', 0x7A00}, {'4', '$', 0x7B00},
    {'5', '%', 0x7C00}, {'6', '^', 0x7D00}, {'7', '&', 0x7E00}, {'8', '*', 0x7F00},
    {'9', '(', 0x8000}, {'0', ')', 0x8100}, {'-', '_', 0x8200}, {'=', '+', 0x8300},
    {'q', 'Q', 0x1000}, {'w', 'W', 0x1100}, {'e', 'E', 0x1200}, {'r', 'R', 0x1300},
    {'t', 'T', 0x1400}, {'y', 'Y', 0x1500}, {'u', 'U', 0x1600}, {'i', 'I', 0x1700},
    {'o', 'O', 0x1800}, {'p', 'P', 0x1900}, {'[', '{', 0x1A00}, {']', '}', 0x1B00},
    {'a', 'A', 0x1E00}, {'s', 'S', 0x1F00}, {'d', 'D', 0x2000}, {'f', 'F', 0x2100},
    {'g', 'G', 0x2200}, {'h', 'H', 0x2300}, {'j', 'J', 0x2400}, {'k', 'K', 0x2500},
    {'l', 'L', 0x2600}, {';', ':', 0x2700}, {'\'', '"', 0x2800}, {'`', '~', 0x2900},
    {'\\', '|', 0x2B00}, {'z', 'Z', 0x2C00}, {'x', 'X', 0x2D00}, {'c', 'C', 0x2E00},
    {'v', 'V', 0x2F00}, {'b', 'B', 0x3000}, {'n', 'N', 0x3100}, {'m', 'M', 0x3200},
    {',', '<', 0x3300}, {'.', '>', 0x3400}, {'/', '?', 0x3500}, {' ', ' ', 0x3920},
};

}  // namespace

uint16_t key_words::WithModifiers(uint16_t plain, uint8_t modifiers) {
  for (const ModifiedKey& key : kModifiedKeys) {
    if (key.plain != plain) continue;
    if (modifiers & kAlt) return key.alt;
    if (modifiers & kCtrl) return key.ctrl;
    if (modifiers & kShift) return key.shift;
    return key.plain;
  }
  return plain;
}

uint16_t key_words::Alt(char c) {
  for (const PrintingKey& key : kPrintingKeys) {
    if (key.plain == c || key.shifted == c) return key.alt;
  }
  return 0;
}
