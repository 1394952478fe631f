// The mouse (INT 33h functions 00h and 03h) and the wait for a key or a click. The mouse only
// ends screens: a left or right click counts as a key; the pointer and its position are unused.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

extern bool MousePresent;         // a driver and a mouse were found (set by the first pass)
extern uint8_t MouseButtonCount;  // low byte of the reset's BX: 255 for FFFFh, two buttons
extern uint8_t MouseLeftDown;     // 1 when the button was down at the last PollMouse
extern uint8_t MouseRightDown;
extern uint8_t MouseMiddleDown;

void InitMouse();              // the button count and flags := 0
CountedString DetectMouse();   // empty when a driver and a mouse are there, else the reason
void PrepareMouse();           // resets the driver, keeps the button count, polls once
void PollMouse();              // the three flags from the driver's button status
// The buttons of WaitButtonRelease, numbered as the driver's button bits from bit 0.
constexpr uint8_t kLeftButton = 1;
constexpr uint8_t kRightButton = 2;
constexpr uint8_t kMiddleButton = 3;

void WaitButtonRelease(uint8_t button);  // 1 left, 2 right, 3 middle; at once beyond the count
void WaitKeyOrClick();         // a key (taken and dropped), or a left or right click released
