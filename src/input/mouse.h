// The mouse (INT 33h) and the wait for a key or a click.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

extern bool MousePresent;
extern uint8_t MouseButtonCount;
extern uint8_t MouseLeftDown;
extern uint8_t MouseRightDown;
extern uint8_t MouseMiddleDown;

void InitMouse();              // the button count and flags := 0
CountedString DetectMouse();   // empty when a driver and a mouse are there, else the reason
void PrepareMouse();
void PollMouse();
void WaitButtonRelease(uint8_t button);  // 1 left, 2 right, 3 middle
void WaitKeyOrClick();
