// The page's program: Feuilloir on the virtual PC through the browser host. The page starts
// one run per file, each in a fresh WebAssembly instance (so every module's state starts
// cleared), with the file's name as the command-line word, the page's files on drive C:
// (/c in the instance's file system) and the mouse driver installed.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "browser_host.h"
#include "browser_keys.h"
#include "machine.h"
#include "platform/platform.h"

namespace {

BrowserHost* PageHost = nullptr;

// The page is told how the run ended, with its exit code.
EM_JS(void, TellPageEnded, (int exit_code, const char* internal_error), {
  Module.feuilloirEnded(exit_code, UTF8ToString(internal_error));
});

void WakeProgram() {
  EM_ASM({ if (Module.feuilloirWake) Module.feuilloirWake(); });
}

// A setting the page gives through the instance's environment; `fallback` when not given.
long Setting(const char* name, long fallback, int base = 10) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, base) : fallback;
}

}  // namespace

// The page's keyboard: 1 when the key is one of the PC's (the page then keeps it to itself).
extern "C" EMSCRIPTEN_KEEPALIVE int feuilloir_key(const char* key, int modifiers) {
  const uint16_t word = BrowserKeyWord(key, static_cast<uint8_t>(modifiers));
  if (word == 0 || PageHost == nullptr) return 0;
  PageHost->Queue(HostEvent::Key(word));
  WakeProgram();
  return 1;
}

// The page's mouse on the canvas: button 0 left, 1 right, 2 middle.
extern "C" EMSCRIPTEN_KEEPALIVE void feuilloir_button(int button, int down) {
  if (PageHost == nullptr || button < 0 || button > 2) return;
  PageHost->Queue(HostEvent::Button(static_cast<uint8_t>(button), down != 0));
  WakeProgram();
}

// The last screen presented, drawn as the canvas shows it in the blink phases given (the
// cursor's, the blinking characters'): 640x400 pixels, bytes R, G, B, A; null before any.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* feuilloir_picture(int cursor_shown, int characters_shown) {
  return PageHost == nullptr ? nullptr : PageHost->Picture(cursor_shown != 0, characters_shown != 0);
}

// Room for `bytes` more of the heap above its break, the memory grown to hold it when it does
// not: the address where that room starts. The page calls it before the program starts, while
// the text is still arriving, and writes zeros over the room so that the host's first touch of
// those pages is paid then rather than in the program's writes; the bytes stay zero, as fresh
// memory is, so the program sees the same memory either way.
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t feuilloir_room(uint32_t bytes) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t end = at + bytes;
  if (end < at) return 0;
  if (end > emscripten_get_heap_size() && !emscripten_resize_heap(end)) return 0;
  return at;
}

int main(int argc, char** argv) {
  MachineSettings settings;
  for (int i = 1; i < argc; ++i) settings.arguments.push_back(argv[i]);
  settings.mouse_driver_installed = true;
  settings.drives = {{'C', "/c"}};
  settings.current_directory = "/c";
  // As in the terminal: FEUILLOIR_UTF8=0 shows UTF-8 texts as their bytes. The others equip the
  // machine as the screenshot tool's options do, for the page's tests.
  settings.utf8_texts = Setting("FEUILLOIR_UTF8", 1) != 0;
  settings.xms_installed = Setting("FEUILLOIR_XMS", 1) != 0;
  settings.xms_fail_function = static_cast<uint8_t>(Setting("FEUILLOIR_XMS_FAIL_FUNCTION", 0, 16));
  settings.xms_fail_code = static_cast<uint8_t>(Setting("FEUILLOIR_XMS_FAIL_CODE", 0, 16));
  settings.heap_bytes = static_cast<uint32_t>(Setting("FEUILLOIR_HEAP_KB", settings.heap_bytes / 1024) * 1024);

  // The host outlives the run: the page draws its last screen again as the blinks turn.
  static BrowserHost host;
  PageHost = &host;
  RunOutcome outcome = RunProgram(settings, host, ProgramMain);
  TellPageEnded(outcome.exit_code, outcome.internal_error.c_str());
  return 0;
}
