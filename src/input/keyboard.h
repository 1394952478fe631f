// The keyboard: BIOS keys (INT 16h) handed to the program as one-byte KeyCodes, the character
// code, or the scan code OR 80h for a key without one. An upper-half character typed on the
// numeric keypad therefore shares its code with an extended key (C8h typed is KeyUp).
#pragma once

#include <cstdint>

constexpr uint8_t KeyBackspace = 0x08;
constexpr uint8_t KeyTab = 0x09;
constexpr uint8_t KeyEnter = 0x0D;
constexpr uint8_t KeyEscape = 0x1B;
constexpr uint8_t KeySpace = 0x20;
constexpr uint8_t KeyF1 = 0xBB;   // F1 to F10: BBh to C4h, scan codes 3Bh to 44h
constexpr uint8_t KeyF10 = 0xC4;
constexpr uint8_t KeyHome = 0xC7;
constexpr uint8_t KeyUp = 0xC8;
constexpr uint8_t KeyPageUp = 0xC9;
constexpr uint8_t KeyLeft = 0xCB;
constexpr uint8_t KeyRight = 0xCD;
constexpr uint8_t KeyEnd = 0xCF;
constexpr uint8_t KeyDown = 0xD0;
constexpr uint8_t KeyPageDown = 0xD1;
constexpr uint8_t KeyInsert = 0xD2;
constexpr uint8_t KeyDelete = 0xD3;

void InitKeyboard();    // nothing to set
bool KeyWaiting();      // INT 16h 01h: a key is in the buffer; it does not wait and the key stays
uint8_t ReadKeyCode();  // INT 16h 00h: waits for a key and removes it; its KeyCode
