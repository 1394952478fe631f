// The viewer program: the main sequence and its shared results.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

// The values of ViewMode, which the tests and the DOS build observe as 1 and 2.
constexpr uint8_t kWindowView = 1;
constexpr uint8_t kScrollView = 2;

extern CountedString FileName;
extern uint8_t ViewMode;       // kWindowView or kScrollView, chosen by the first pass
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
