#include "screen/frames.h"

void DrawFrame(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
