// The BIOS keyboard service and the mouse driver of the virtual PC. A poll that finds nothing
// new lets the host present the screen and deliver input: that is where the program idles.
#include "machine_internal.h"
#include "platform/platform.h"

bool BiosKeyAvailable(uint16_t& key_word) {
  Machine& m = *CurrentMachine;
  if (m.key_buffer.empty()) m.IdlePoll();
  if (m.key_buffer.empty()) return false;
  key_word = m.key_buffer.front();
  return true;
}

uint16_t BiosReadKey() {
  Machine& m = *CurrentMachine;
  while (m.key_buffer.empty()) m.IdlePoll();
  uint16_t key_word = m.key_buffer.front();
  m.key_buffer.pop_front();
  return key_word;
}

void MouseDriverCall(MouseRegisters& r) {
  Machine& m = *CurrentMachine;
  if (!m.settings.mouse_driver_installed) throw MachineFault{"INT 33h called without a mouse driver"};
  ++m.mouse_driver_calls;
  switch (r.ax) {
    case 0x00:
      if (m.settings.mouse_connected) {
        r.ax = 0xFFFF;
        r.bx = m.settings.mouse_buttons_word;
      } else {
        r.ax = 0;
        r.bx = 0;
      }
      break;
    case 0x03:
      // Reading the same buttons as last time means the program is waiting on the mouse.
      if (m.mouse_buttons == m.last_reported_buttons) m.IdlePoll();
      m.last_reported_buttons = m.mouse_buttons;
      r.bx = m.mouse_buttons;
      r.cx = 0;
      r.dx = 0;
      break;
    default:
      break;
  }
}
