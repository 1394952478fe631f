// The page's keyboard events as the PC's keys: the same BIOS key words the terminal host gives.
#pragma once

#include <cstdint>

// The BIOS key word of a key of the page's keyboard events: `key` is the event's key value
// (a name such as "ArrowDown" or "F5", or the character typed, in UTF-8), `modifiers` the
// key_words modifier bits held. 0 for a key the PC keyboard does not give, or whose keystroke
// the BIOS keyboard function drops (as the terminal host drops it).
uint16_t BrowserKeyWord(const char* key, uint8_t modifiers);
