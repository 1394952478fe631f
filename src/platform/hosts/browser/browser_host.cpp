#include "browser_host.h"

#include <emscripten.h>

#include <cstring>
#include <string_view>

#include "code_page_850.h"
#include "key_words.h"

namespace {

// How long one input wait lasts at most when no input comes: input ends it at once.
constexpr int kIdleWaitMs = 100;

// Suspends the program until the page queues input (it calls Module.feuilloirWake) or
// `ms` have passed. A run the page has left for another stays suspended for good.
EM_ASYNC_JS(void, WaitForPageInput, (int ms), {
  await new Promise(function(resolve) {
    if (Module.feuilloirStopped) return;
    var timer = setTimeout(resolve, ms);
    Module.feuilloirWake = function() { clearTimeout(timer); resolve(); };
  });
  Module.feuilloirWake = null;
});

// Hands the page a screen to draw: the cells and the font in effect, the cursor, the modes.
EM_JS(void, PresentOnPage, (const uint8_t* cells, const uint8_t* font, int cursor_location,
                            int cursor_start, int cursor_end, int blink, int display), {
  Module.feuilloirPresent({
    cells: HEAPU8.slice(cells, cells + 4000),
    font: HEAPU8.slice(font, font + 4096),
    cursorLocation: cursor_location,
    cursorStart: cursor_start,
    cursorEnd: cursor_end,
    blink: blink != 0,
    display: display != 0
  });
});

struct NamedKey {
  const char* name;
  uint16_t word;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", key_words::kEnter},     {"Escape", key_words::kEscape},
    {"Backspace", key_words::kBackspace}, {"Tab", key_words::kTab},
    {" ", key_words::kSpace},         {"ArrowUp", key_words::kUp},
    {"ArrowDown", key_words::kDown},  {"ArrowLeft", key_words::kLeft},
    {"ArrowRight", key_words::kRight}, {"Home", key_words::kHome},
    {"End", key_words::kEnd},         {"PageUp", key_words::kPageUp},
    {"PageDown", key_words::kPageDown}, {"Insert", key_words::kInsert},
    {"Delete", key_words::kDelete}};

}  // namespace

uint16_t BrowserKeyWord(const char* key, uint8_t modifiers) {
  const std::string_view name(key);
  // Alt and Ctrl with a printing key come first: the character the key types is the event's.
  if (name.size() == 1 && name != " ") {
    const char c = name[0];
    if (modifiers & key_words::kAlt) return key_words::Alt(c);
    if (modifiers & key_words::kCtrl) {
      const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
      return letter ? key_words::Control(c) : 0;
    }
  }
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) {
      if (named.word == key_words::kSpace && (modifiers & key_words::kAlt)) return key_words::Alt(' ');
      return key_words::WithModifiers(named.word, modifiers);
    }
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

void BrowserHost::Present(Machine& machine) {
  ScreenState now;
  machine.CaptureScreen(now);
  if (shown_any_ && shown_.SameAs(now)) return;
  shown_ = now;
  shown_any_ = true;
  PresentOnPage(now.cells, now.font, now.cursor_location, now.cursor_start, now.cursor_end,
                now.blink_enabled, now.display_enabled);
}

// Keys go into the keyboard buffer up to the next change of a mouse button, which is given
// alone, so that a press and its release never fall into the same poll of the mouse driver.
void BrowserHost::Deliver(Machine& machine) {
  while (!queue_.empty()) {
    const BrowserEvent event = queue_.front();
    queue_.pop_front();
    if (event.kind == BrowserEvent::kKey) {
      machine.PushKey(event.key_word);
    } else {
      machine.SetMouseButton(event.button, event.down);
      break;
    }
  }
}

void BrowserHost::Idle(Machine& machine) {
  Present(machine);
  if (queue_.empty()) WaitForPageInput(kIdleWaitMs);
  Deliver(machine);
}

void BrowserHost::Ended(Machine& machine, int) { Present(machine); }
