// The line editor: a one-line input field from the cursor on, which may run on across row ends.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// Edits `text` in place in a field of `max` cells (0 means 255) starting at the cursor, cut to
// the field first; the field lies on the screen (it may end on the last cell). The text shows
// in text_attribute and the free cells in fill_attribute; CurrentAttribute is not used.
// Overwrite mode first; Insert toggles insert mode and its block cursor. Left, Right, Home and
// End move within the text, Up and Down by 80 cells; Backspace and Delete take a character
// out; Tab, Page Up, Page Down and F1 to F10 do nothing; every other code is a character.
// True on Enter; false on Escape, the text then empty. On return the cursor is at column 0 of
// the row after the field (past the end of the screen when the field ends on its last cell),
// with the normal underline shape again when insert mode was on.
bool EditLine(CountedString& text, uint8_t max, uint8_t text_attribute, uint8_t fill_attribute);
