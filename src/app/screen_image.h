// The scroll view's screen image in extended memory: one finished 160-byte row per display line.
#pragma once

#include <cstdint>

#include "screen/screen_layout.h"  // kRowBytes, kPageBytes and kScreenBytes of the image

extern uint32_t ImageSize;         // bytes written into the block; always a multiple of 160
extern uint32_t TotalRows;         // text rows in the image (filler rows not counted)
extern uint32_t LastScrollOffset;  // the largest offset the view may scroll to
