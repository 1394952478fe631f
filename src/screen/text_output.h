// Text output: the writers that put texts and numbers into the screen at the cursor or at a
// position, scrolling at the bottom, and the repeat operations.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

void WriteText(const CountedString& text);
void WriteTextLine(const CountedString& text);
void WriteTextAttr(const CountedString& text, uint8_t attribute);
void WriteTextLineAttr(const CountedString& text, uint8_t attribute);
// Column and row are signed bytes: negative centres the text (column) or means row 12.
void WriteTextAt(uint8_t column, uint8_t row, const CountedString& text);
void WriteTextAtAttr(uint8_t column, uint8_t row, const CountedString& text, uint8_t attribute);
void WriteNumber(int32_t value, uint8_t attribute);
void WriteNumberLine(int32_t value, uint8_t attribute);

void RepeatChar(uint8_t count, uint8_t character, uint8_t attribute);
void RepeatCharAt(uint8_t column, uint8_t row, uint8_t count, uint8_t character, uint8_t attribute);
void RepeatCharDown(uint8_t column, uint8_t row, uint8_t count, uint8_t character, uint8_t attribute);
