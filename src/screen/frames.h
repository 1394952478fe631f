// Frames: single or double box-drawing borders and filled boxes, anywhere or centred.
#pragma once

#include <cstdint>

constexpr uint8_t FrameClearInside = 1;
constexpr uint8_t FrameDouble = 2;
constexpr uint8_t FrameFilled = 4;

// Column and row are signed (negative: centred); width and height count the border cells.
// Leaves the cursor on the first cell inside.
void DrawFrame(uint8_t column, uint8_t row, uint8_t width, uint8_t height, uint8_t style,
               uint8_t attribute);
