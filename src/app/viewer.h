// The viewer program: the main sequence and its shared results.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

extern CountedString FileName;
extern uint8_t ViewMode;       // 1 window view, 2 scroll view
extern uint16_t MaxWidth;      // widest display line of the first pass
extern uint32_t LineCount;     // display lines of the first pass
extern bool WesternText;
extern int32_t XmsBlockKb;

void SelectFile();
void MeasureText();
void ShowText();
[[noreturn]] void Shutdown();
void RunWindowView();
void BuildScreenImage();
void RunScrollView();
