// The text, colours and cursor of a captured screen, for expectations and failure messages.
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"

// The 80 glyphs of a row as UTF-8 (the characters the glyphs depict).
std::string RowText(const ScreenState& screen, int row);
// The same without trailing blanks.
std::string RowTrimmed(const ScreenState& screen, int row);
// `length` glyphs from (column, row) as UTF-8.
std::string TextAt(const ScreenState& screen, int column, int row, int length);
uint8_t CharAt(const ScreenState& screen, int column, int row);
uint8_t AttributeAt(const ScreenState& screen, int column, int row);
// True when every cell of the span has the attribute.
bool SpanHasAttribute(const ScreenState& screen, int column, int row, int length, uint8_t attribute);
// The cursor as (column, row) of the CRTC location.
int CursorColumnOf(const ScreenState& screen);
int CursorRowOf(const ScreenState& screen);
// The whole screen, 25 trimmed rows joined by newlines, for failure messages.
std::string ScreenDump(const ScreenState& screen);
