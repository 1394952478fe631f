// The line editor: a one-line input field from the cursor on.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// Edits `text` in place in a field of `max` cells (0 means 255). True on Enter; false on
// Escape, the text then empty. The cursor ends on the row after the field.
bool EditLine(CountedString& text, uint8_t max, uint8_t text_attribute, uint8_t fill_attribute);
