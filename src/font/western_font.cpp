#include "font/western_font.h"

#include "platform/platform.h"

const uint8_t ViewerFont[4096] = {};

void InitFontLoader() {}
bool IsWesternCode(uint8_t) { return false; }
void LoadUserFont(const uint8_t* font) { BiosLoadUserFont(font, 16, 0, 256, 0); }
