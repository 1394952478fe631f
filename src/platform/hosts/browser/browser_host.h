// The browser host: the program on the virtual PC in a web page (WebAssembly). It hands the
// page each new screen to draw on its canvas and takes the page's keys and mouse buttons. The
// program's input waits suspend the WebAssembly stack (Asyncify) until the page has input or a
// short time has passed, so that the page keeps running while the program waits.
#pragma once

#include <cstdint>
#include <vector>

#include "host.h"
#include "host_events.h"
#include "machine.h"
#include "presented_screen.h"

class BrowserHost : public Host {
 public:
  void Idle(Machine& machine) override;
  void RedirectedOutput(const uint8_t*, size_t) override {}  // the page's output is the screen
  void Ended(Machine& machine, int exit_code) override;

  // From the page's event handlers, while the program waits or runs.
  void Queue(const HostEvent& event) { queue_.push_back(event); }
  // The last screen presented as the canvas shows it, in the blink phases given: 640x400
  // pixels, bytes R, G, B, A, valid until the next call.
  const uint8_t* Picture(bool cursor_shown, bool characters_shown);

 private:
  void Present(Machine& machine);

  std::vector<HostEvent> queue_;
  PresentedScreen presented_;
  std::vector<uint8_t> picture_;
};
