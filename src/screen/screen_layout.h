// The screen's layout and the program's colours: the 80x25 colour text screen in video memory
// (a row of 80 cells, each a character byte and an attribute byte), the scroll view's page,
// and the attribute of every kind of text the program writes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Geometry: the screen's sizes are the PC's (platform.h)

constexpr uint8_t kLastColumn = kScreenColumns - 1;  // 79
constexpr uint8_t kLastRow = kScreenRows - 1;        // 24
constexpr uint8_t kMiddleRow = 12;                   // the row of a write at a negative row

constexpr uint16_t kLastRowOffset = kScreenBytes - kRowBytes;          // 3840

// The past-the-end position: column 0 of row 25, just behind the last cell. The cursor may
// stand there (a text that ends on the last cell leaves it there); nothing is written there.
constexpr uint16_t kPastEndCell = kScreenCells;    // 2000
constexpr uint16_t kPastEndOffset = kScreenBytes;  // 4000

// The scroll view: a page of 24 image rows on rows 0 to 23, the status line on the last row.
constexpr uint8_t kPageRows = kScreenRows - 1;               // 24
constexpr uint16_t kPageBytes = kPageRows * kRowBytes;       // 3840
constexpr uint8_t kStatusRow = kPageRows;                    // 24

static_assert(kRowBytes == 160 && kScreenBytes == 4000 && kPageBytes == 3840,
              "the colour text screen of mode 3");

// ---------------------------------------------------------------------------------------------
// Attributes: foreground in the low nibble, background in bits 4 to 6, and bit 7 blink, or a
// bright background once blinking is off (as in the scroll view).

// Every screen.
constexpr uint8_t kNormalAttribute = 0x07;  // light grey on black: DOS's own, the blank cell,
                                            // CurrentAttribute after start-up and a mode set
constexpr uint8_t kValueAttribute = 0x0A;   // light green on black: a value in a message (a
                                            // name, a number) and the credits' lines
constexpr uint8_t kArrowAttribute = 0x0F;   // white on black: the "└> " before a reason
constexpr uint8_t kErrorAttribute = 0x0C;   // light red on black: the fatal error's heading
                                            // and the empty-file refusal

// The file selection.
constexpr uint8_t kPromptAttribute = 0x0F;       // white on black: the question above the field
constexpr uint8_t kFieldTextAttribute = 0x3F;    // white on cyan: the name in the input field
constexpr uint8_t kFieldFillAttribute = 0x1E;    // yellow on blue: the field's free cells
constexpr uint8_t kErrorNameAttribute = 0x0E;    // yellow on black: the name in the empty-file
                                                 // refusal

// The fatal error screen.
constexpr uint8_t kFatalDetailsAttribute = 0x0D;  // light magenta on black: "(details)"

// The advice screens of a missing XMS driver or memory.
constexpr uint8_t kAdviceTitleAttribute = 0x4E;    // yellow on red
constexpr uint8_t kAdviceHeadingAttribute = 0x3F;  // white on cyan: "[ Sous DOS ]" ...

// The views.
constexpr uint8_t kViewBackgroundAttribute = 0x00;  // black on black: the screen under a view
                                                    // and the filler rows of a short image
constexpr uint8_t kFrameAttribute = 0x1F;        // white on blue: the window's frame and corners
constexpr uint8_t kWindowTextAttribute = 0x2E;   // yellow on green: the window's lines
constexpr uint8_t kBodyAttribute = 0x1B;         // light cyan on blue: the scroll view's text
constexpr uint8_t kOpeningAttribute = 0x2E;      // yellow on green: a paragraph's first line
constexpr uint8_t kMarkAttribute = 0x2F;         // white on green: the continuation mark
constexpr uint8_t kBarAttribute = 0x7F;          // white on light grey: the position bar
constexpr uint8_t kStatusAttribute = 0x80;       // black on dark grey: the rest of the status
                                                 // line (blinking is off in the scroll view)

// The credits screen.
constexpr uint8_t kCreditsNameAttribute = 0x1F;          // white on blue: "Feuilloir"
constexpr uint8_t kCreditsVersionLabelAttribute = 0x17;  // light grey on blue: " v"
constexpr uint8_t kCreditsVersionAttribute = 0x1E;       // yellow on blue: the version number
