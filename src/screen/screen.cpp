#include "screen/screen.h"

#include "platform/platform.h"

uint8_t CurrentAttribute MODULE_STATE;

void InitTextScreen() { CurrentAttribute = 7; }
void InitAttributeSwitch() {}
uint8_t CursorColumn() { return FarPeek(kBiosDataArea, kBiosCursorColumn); }
uint8_t CursorRow() { return FarPeek(kBiosDataArea, kBiosCursorRow); }
void EnterTextMode() {
  BiosSetVideoMode(3);
  CurrentAttribute = 7;
}
void ClearScreen() {}
void FillScreen(uint8_t, uint8_t) {}
void PlaceCursor(uint8_t, uint8_t) {}
void PlaceCursorAtOffset(uint16_t) {}
void PlaceCursorColumn(uint8_t) {}
void PlaceCursorRow(uint8_t) {}
void SaveCursor() {}
void RestoreCursor() {}
void MoveCursor(int16_t) {}
void MoveCursorRows(int8_t) {}
void ShowNormalCursor() {}
void HideCursor() {}
void SetCursorShape(uint8_t, uint8_t) {}
void ScrollUp() {}
void NewLine() {}
void AdvanceToNextRow(uint16_t) {}
void SetBlinking(bool) {}
