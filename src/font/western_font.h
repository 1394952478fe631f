// Windows-1252 French letters: the detection set and the program's own 8x16 font.
#pragma once

#include <cstdint>

extern const uint8_t ViewerFont[4096];

void InitFontLoader();  // nothing to set
bool IsWesternCode(uint8_t character);  // membership of WesternCodes
void LoadUserFont(const uint8_t* font);
