// The PC's text screen as the page's canvas shows it: 640x400 pixels in the VGA's colours.
#pragma once

#include <cstdint>

#include "machine.h"

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 400;

// Draws `screen` into `rgba` (640x400 pixels, bytes R, G, B, A): each cell's glyph from the font
// in effect; with blinking on, bit 7 blinks the character over a dark background (drawn when
// `characters_shown`); with blinking off, it brightens the background. The cursor covers its
// scan lines in the cell's foreground colour when `cursor_shown`.
void DrawScreenPicture(const ScreenState& screen, bool cursor_shown, bool characters_shown, uint8_t* rgba);
