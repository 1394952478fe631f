// Screen cells and cursor: the 80x25 text screen in video memory, the hardware cursor (the BIOS
// data area bytes and the CRT controller kept in step), scrolling and the blink switch.
#pragma once

#include <cstdint>

// The attribute of the writers that take none; kNormalAttribute (07h) after start-up and after
// EnterTextMode.
extern uint8_t CurrentAttribute;

void InitTextScreen();        // CurrentAttribute := 07h
void InitAttributeSwitch();   // nothing to set

// The page-0 cursor bytes of the BIOS data area, read afresh.
uint8_t CursorColumn();
uint8_t CursorRow();

void EnterTextMode();                                // INT 10h mode 3; CurrentAttribute := 07h
void ClearScreen();                                  // blanks (20h, 07h), cursor (0, 0)
void FillScreen(uint8_t character, uint8_t attribute);  // all cells, cursor (0, 0)
void PlaceCursor(uint8_t column, uint8_t row);       // no range check
void PlaceCursorAtOffset(uint16_t offset);           // cell offset / 2; 4000 is past-the-end
void PlaceCursorColumn(uint8_t column);              // above 79 becomes 79
void PlaceCursorRow(uint8_t row);                    // above 24 becomes 24
void SaveCursor();
void RestoreCursor();
void MoveCursor(int16_t cells);                      // in reading order across row ends
void MoveCursorRows(int8_t rows);                    // clamped to rows 0 to 24
void ShowNormalCursor();                             // underline, scan lines 14-15
void ShowBlockCursor();                              // the whole cell, scan lines 0-15
void HideCursor();
void SetCursorShape(uint8_t start, uint8_t end);
void ScrollUp();                                     // rows 1-24 up, row 24 blank
void NewLine();
void AdvanceToNextRow(uint16_t offset);              // after a written text ending at offset
void SetBlinking(bool enabled);
