#include "screen/line_editor.h"

bool EditLine(CountedString& text, uint8_t, uint8_t, uint8_t) {
  text.length = 0;
  return false;
}
