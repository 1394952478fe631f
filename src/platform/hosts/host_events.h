// What a host's user does, as the PC takes it, and the one rule by which every host hands it
// to the machine.
#pragma once

#include <cstdint>
#include <vector>

#include "machine.h"

struct HostEvent {
  enum Kind : uint8_t { kKey, kButton } kind;
  uint16_t key_word;  // kKey: scan code high, character low
  uint8_t button;     // kButton: 0 left, 1 right, 2 middle (the mouse driver's bit numbers)
  bool down;          // kButton: pressed or released

  static HostEvent Key(uint16_t word) { return {kKey, word, 0, false}; }
  static HostEvent Button(uint8_t button, bool down) { return {kButton, 0, button, down}; }
  bool operator==(const HostEvent&) const = default;
};

// Hands the machine what one wait of the program takes from `queue`, and drops it there: the
// keys into the BIOS queue in order, up to the first change of a mouse button, which is given
// last, so that a press and its release never fall into the same poll of the mouse driver.
void DeliverEvents(Machine& machine, std::vector<HostEvent>& queue);
