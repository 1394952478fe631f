#include "screen/text_output.h"

void WriteText(const CountedString&) {}
void WriteTextLine(const CountedString&) {}
void WriteTextAttr(const CountedString&, uint8_t) {}
void WriteTextLineAttr(const CountedString&, uint8_t) {}
void WriteTextAt(uint8_t, uint8_t, const CountedString&) {}
void WriteTextAtAttr(uint8_t, uint8_t, const CountedString&, uint8_t) {}
void WriteNumber(int32_t, uint8_t) {}
void WriteNumberLine(int32_t, uint8_t) {}
void RepeatChar(uint8_t, uint8_t, uint8_t) {}
void RepeatCharAt(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void RepeatCharDown(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
