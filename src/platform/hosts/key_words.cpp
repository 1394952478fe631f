#include "key_words.h"

namespace {

// The keys that have a word of their own with Shift, Ctrl or Alt, and the word function 00h
// gives for each; 0 where only function 10h reports the keystroke (its word in the comment).
// The older keyboard's BIOS knew Ctrl with Left, Right, Home, End, Page Up and Page Down, and
// Shift, Ctrl and Alt with F1 to F10; Ctrl and Alt with Tab, Up, Down, Insert and Delete, and
// Alt with the other cursor keys, are the enhanced keyboard's own.
struct ModifiedKey {
  uint16_t plain, shift, ctrl, alt;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {0x0F09, 0x0F00, 0, 0},            // Tab (Ctrl 9400h, Alt A500h)
    {0x4800, 0x4800, 0, 0},            // Up (8D00h, 9800h)
    {0x5000, 0x5000, 0, 0},            // Down (9100h, A000h)
    {0x4B00, 0x4B00, 0x7300, 0},       // Left (Alt 9B00h)
    {0x4D00, 0x4D00, 0x7400, 0},       // Right (9D00h)
    {0x4700, 0x4700, 0x7700, 0},       // Home (9700h)
    {0x4F00, 0x4F00, 0x7500, 0},       // End (9F00h)
    {0x4900, 0x4900, 0x8400, 0},       // Page Up (9900h)
    {0x5100, 0x5100, 0x7600, 0},       // Page Down (A100h)
    {0x5200, 0x5200, 0, 0},            // Insert (9200h, A200h)
    {0x5300, 0x5300, 0, 0},            // Delete (9300h, A300h)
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
};

// The keys of a US keyboard that type a printable character: unshifted, shifted, and the word
// the key gives with Alt: the letters their scan code, the digit row 78h to 83h, the space bar
// its own word. Alt with the other punctuation keys only function 10h reports (its word in
// the comment): 0.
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
    {'o', 'O', 0x1800}, {'p', 'P', 0x1900}, {'[', '{', 0},      {']', '}', 0},       // 1A00h, 1B00h
    {'a', 'A', 0x1E00}, {'s', 'S', 0x1F00}, {'d', 'D', 0x2000}, {'f', 'F', 0x2100},
    {'g', 'G', 0x2200}, {'h', 'H', 0x2300}, {'j', 'J', 0x2400}, {'k', 'K', 0x2500},
    {'l', 'L', 0x2600}, {';', ':', 0},      {'\'', '"', 0},     {'`', '~', 0},       // 2700h-2900h
    {'\\', '|', 0},     {'z', 'Z', 0x2C00}, {'x', 'X', 0x2D00}, {'c', 'C', 0x2E00},  // 2B00h
    {'v', 'V', 0x2F00}, {'b', 'B', 0x3000}, {'n', 'N', 0x3100}, {'m', 'M', 0x3200},
    {',', '<', 0},      {'.', '>', 0},      {'/', '?', 0},      {' ', ' ', 0x3920},  // 3300h-3500h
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

std::optional<uint16_t> key_words::Alt(char c) {
  for (const PrintingKey& key : kPrintingKeys) {
    if (key.plain == c || key.shifted == c) return key.alt;
  }
  return std::nullopt;
}

std::optional<uint16_t> key_words::Named(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    uint16_t word;
  } kNamed[] = {
      {"Enter", kEnter}, {"Escape", kEscape}, {"Backspace", kBackspace}, {"Tab", kTab},
      {"Space", kSpace}, {"Up", kUp},         {"Down", kDown},           {"Left", kLeft},
      {"Right", kRight}, {"Home", kHome},     {"End", kEnd},             {"PageUp", kPageUp},
      {"PageDown", kPageDown}, {"Insert", kInsert}, {"Delete", kDelete}};
  if (name == " ") name = "Space";
  if (name.substr(0, 5) == "Arrow") name.remove_prefix(5);
  for (const auto& named : kNamed)
    if (name == named.name) return named.word;
  return std::nullopt;
}
