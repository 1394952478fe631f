// The line editor: a one-line input field from the cursor on, which may run on across row ends.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// Edits `text` in place in a field of `max` cells (0 means 255) starting at the cursor, in
// overwrite mode first; Insert toggles insert mode and its block cursor. True on Enter; false
// on Escape, the text then empty. The field start is kept in SavedCursor during the edit.
// On return CurrentAttribute is the caller's again and the cursor is at column 0 of the row
// after the field (past the end of the screen when the field ends on its last cell).
bool EditLine(CountedString& text, uint8_t max, uint8_t text_attribute, uint8_t fill_attribute);
