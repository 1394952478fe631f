#include "input/mouse.h"

#include "input/keyboard.h"
#include "platform/platform.h"

bool MousePresent MODULE_STATE;
uint8_t MouseButtonCount MODULE_STATE;
uint8_t MouseLeftDown MODULE_STATE;
uint8_t MouseRightDown MODULE_STATE;
uint8_t MouseMiddleDown MODULE_STATE;

namespace {

constexpr uint16_t kResetDriver = 0x00;
constexpr uint16_t kReadButtons = 0x03;

MouseRegisters CallMouseDriver(uint16_t function) {
  MouseRegisters registers{function, 0, 0, 0};
  MouseDriverCall(registers);
  return registers;
}

uint16_t ButtonBits() { return CallMouseDriver(kReadButtons).bx; }

}  // namespace

void InitMouse() {
  MouseButtonCount = 0;
  MouseLeftDown = 0;
  MouseRightDown = 0;
  MouseMiddleDown = 0;
}

// A driver shows itself by a vector that is not null and points at code (some bytes that are
// not all zero); only then is the reset called, whose AX tells whether a mouse answers.
CountedString DetectMouse() {
  const FarAddress vector = InterruptVector(0x33);
  bool code_there = false;
  if (vector != 0) {
    for (uint16_t i = 0; i < 4; ++i) code_there = code_there || FarPeek(vector, i) != 0;
  }
  if (!code_there) return MakeText("Le pilote de la souris est introuvable");
  if (CallMouseDriver(kResetDriver).ax != 0) return CountedString{};
  return MakeText("Aucune souris n'est connectée ou aucun pilote pour souris n'est installé");
}

void PrepareMouse() {
  MouseButtonCount = static_cast<uint8_t>(CallMouseDriver(kResetDriver).bx & 0xFF);
  PollMouse();
}

void PollMouse() {
  const uint16_t bits = ButtonBits();
  MouseLeftDown = bits & 1;
  MouseRightDown = (bits >> 1) & 1;
  MouseMiddleDown = (bits >> 2) & 1;
}

void WaitButtonRelease(uint8_t button) {
  if (button == 0 || button > MouseButtonCount) return;
  const uint16_t bit = static_cast<uint16_t>(1u << (button - 1));
  while ((ButtonBits() & bit) != 0) {
  }
  if (button == kLeftButton) MouseLeftDown = 0;
  else if (button == kRightButton) MouseRightDown = 0;
  else if (button == kMiddleButton) MouseMiddleDown = 0;
}

// The key is tested first in each round, so a key typed while a button is held ends the wait
// without waiting for the button to come up.
void WaitKeyOrClick() {
  if (!MousePresent) {
    while (!KeyWaiting()) {
    }
    ReadKeyCode();
    return;
  }
  bool key_waiting = false;
  do {
    PollMouse();
    key_waiting = KeyWaiting();
  } while (!key_waiting && MouseLeftDown == 0 && MouseRightDown == 0);
  if (key_waiting) ReadKeyCode();
  else if (MouseLeftDown != 0) WaitButtonRelease(kLeftButton);
  else WaitButtonRelease(kRightButton);
}
