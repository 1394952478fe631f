#include "browser_keys.h"

#include <string_view>

#include "code_page_850.h"
#include "key_words.h"

namespace {

// Enter, Backspace and Escape with Ctrl or Alt, as function 00h gives them: Ctrl+Enter the line
// feed, Ctrl+Backspace the delete character, Ctrl+Escape the plain key; with Alt only the
// enhanced keyboard's function 10h reports them (A600h, 0E00h, 0100h), so they give nothing.
struct ControlForm {
  const char* name;
  uint16_t ctrl;
};
constexpr ControlForm kControlForms[] = {
    {"Enter", 0x1C0A}, {"Backspace", 0x0E7F}, {"Escape", 0x011B}};

// Ctrl with the punctuation and digit keys that give a control code on the PC (the key's
// unshifted and shifted characters, as the event may carry either): the other punctuation and
// digit keys give nothing with Ctrl.
struct ControlPunctuation {
  char plain, shifted;
  uint16_t word;
};
constexpr ControlPunctuation kControlPunctuation[] = {
    {'[', '{', 0x1A1B}, {']', '}', 0x1B1D}, {'\\', '|', 0x2B1C},
    {'6', '^', 0x071E}, {'-', '_', 0x0C1F}, {'2', '@', 0x0300}};

}  // namespace

uint16_t BrowserKeyWord(const char* key, uint8_t modifiers) {
  const std::string_view name(key);
  // Alt and Ctrl with a printing key come first: the character the key types is the event's.
  if (name.size() == 1 && name != " ") {
    const char c = name[0];
    if (modifiers & key_words::kAlt) return key_words::Alt(c).value_or(0);
    if (modifiers & key_words::kCtrl) {
      const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
      if (letter) return key_words::Control(c);
      for (const ControlPunctuation& key : kControlPunctuation)
        if (key.plain == c || key.shifted == c) return key.word;
      return 0;
    }
  }
  if (modifiers & (key_words::kAlt | key_words::kCtrl)) {
    for (const ControlForm& form : kControlForms)
      if (name == form.name) return modifiers & key_words::kAlt ? 0 : form.ctrl;
  }
  if (const std::optional<uint16_t> named = key_words::Named(name)) {
    if (*named == key_words::kSpace && (modifiers & key_words::kAlt)) return key_words::Alt(' ').value_or(0);
    return key_words::WithModifiers(*named, modifiers);
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : 100;
    if (n >= 1 && n <= 12) return key_words::WithModifiers(key_words::FunctionKey(n), modifiers);
    return 0;
  }
  // A character typed as itself: printable ASCII, or a character of the upper half of code
  // page 850, as the terminal host gives them (the PC symbols of 01h-1Fh and the house are
  // glyphs, not keys).
  size_t index = 0;
  char32_t c = 0;
  if (!DecodeUtf8(name, index, c) || index != name.size()) return 0;
  if (c >= 0x20 && c < 0x7F) return key_words::Character(static_cast<uint8_t>(c));
  const int code = c >= 0x80 ? UnicodeToCp850(c) : -1;
  return code >= 0x80 ? key_words::Character(static_cast<uint8_t>(code)) : 0;
}
