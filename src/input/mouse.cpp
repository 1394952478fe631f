#include "input/mouse.h"

#include "input/keyboard.h"
#include "platform/platform.h"

bool MousePresent MODULE_STATE;
uint8_t MouseButtonCount MODULE_STATE;
uint8_t MouseLeftDown MODULE_STATE;
uint8_t MouseRightDown MODULE_STATE;
uint8_t MouseMiddleDown MODULE_STATE;

void InitMouse() {}
CountedString DetectMouse() { return MakeText("Le pilote de la souris est introuvable"); }
void PrepareMouse() {}
void PollMouse() {}
void WaitButtonRelease(uint8_t) {}
void WaitKeyOrClick() { ReadKeyCode(); }
