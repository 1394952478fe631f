#include "browser_host.h"

#include <emscripten.h>

#include <string>

#include "screen_colours.h"
#include "glyph_characters.h"

namespace {

// How long one input wait lasts at most when no input comes: input ends it at once.
constexpr int kIdleWaitMs = 100;

// Suspends the program until the page queues input (it calls Module.feuilloirWake) or
// `ms` have passed. A run the page has left for another stays suspended for good, even when it
// is left during a wait: the page gives its memory to the next run.
EM_ASYNC_JS(void, WaitForPageInput, (int ms), {
  await new Promise(function(resolve) {
    if (Module.feuilloirStopped) return;
    var resume = function() { if (!Module.feuilloirStopped) resolve(); };
    var timer = setTimeout(resume, ms);
    Module.feuilloirWake = function() { clearTimeout(timer); resume(); };
  });
  Module.feuilloirWake = null;
});

// Hands the page a new screen: its cells, its text as the glyphs read (for the page's reader
// of the screen), the modes that decide its blinking, and the name of the file the program
// has open on C: (empty when none).
EM_JS(void, PresentOnPage, (const uint8_t* cells, const char* text, int blink, const char* open_file), {
  Module.feuilloirPresent({
    cells: HEAPU8.slice(cells, cells + 4000),
    text: UTF8ToString(text),
    blink: blink != 0,
    openFile: UTF8ToString(open_file)
  });
});

// The name below the drive's root of the first file the program has open, as the host holds it.
std::string OpenFileName(const Machine& machine, const std::string& root) {
  for (const auto& [handle, file] : machine.dos.files) {
    if (file.host_path.compare(0, root.size(), root) == 0 && file.host_path.size() > root.size())
      return file.host_path.substr(root.size() + (file.host_path[root.size()] == '/' ? 1 : 0));
  }
  return "";
}

}  // namespace

void BrowserHost::Present(Machine& machine) {
  ScreenState now;
  machine.CaptureScreen(now);
  if (!presented_.Changes(now)) return;
  const std::string text = ScreenText(now);
  const auto root = machine.dos.drive_roots.find('C');
  const std::string open_file = root == machine.dos.drive_roots.end() ? "" : OpenFileName(machine, root->second);
  PresentOnPage(now.cells, text.c_str(), now.blink_enabled && now.display_enabled, open_file.c_str());
}

const uint8_t* BrowserHost::Picture(bool cursor_shown, bool characters_shown) {
  if (picture_.empty()) picture_.resize(static_cast<size_t>(kScreenPixelColumns) * kScreenPixelRows * 4);
  RenderScreen(presented_.screen(), picture_.data(), cursor_shown, characters_shown);
  return picture_.data();
}

void BrowserHost::Idle(Machine& machine) {
  Present(machine);
  if (queue_.empty()) WaitForPageInput(kIdleWaitMs);
  DeliverEvents(machine, queue_);
}

void BrowserHost::Ended(Machine& machine, int) { Present(machine); }
