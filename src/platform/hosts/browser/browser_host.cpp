#include "browser_host.h"

#include <emscripten.h>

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

}  // namespace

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
