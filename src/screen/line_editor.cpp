#include "screen/line_editor.h"

#include "input/keyboard.h"
#include "screen/screen.h"
#include "screen/text_output.h"

namespace {

// The field's cells are numbered from 0 in reading order; the character at text index i
// (from 1) lies on cell i - 1, and the cursor always stands on cell pos - 1.

// Writes characters first to last (from 1) of the text from the cursor, in CurrentAttribute
// (the text attribute during the edit); nothing when first is beyond last.
void RedrawCharacters(const CountedString& text, int first, int last) {
  CountedString part{};
  for (int i = first; i <= last; ++i) AppendChar(part, text.text[i - 1]);
  WriteText(part);
}

// One blank cell in the fill attribute at the cursor, which moves on by one.
void BlankCell(uint8_t fill_attribute) { WriteTextAttr(MakeText(" "), fill_attribute); }

// The cursor onto field cell `cell`.
void CursorToCell(int cell) {
  RestoreCursor();
  MoveCursor(static_cast<int16_t>(cell));
}

}  // namespace

bool EditLine(CountedString& text, uint8_t max, uint8_t text_attribute, uint8_t fill_attribute) {
  const int limit = max == 0 ? 255 : max;
  CutText(text, static_cast<uint8_t>(limit));

  const uint8_t caller_attribute = CurrentAttribute;
  CurrentAttribute = text_attribute;
  SaveCursor();
  WriteTextAttr(text, text_attribute);
  if (text.length < limit) {
    const int blanks = limit - text.length;
    RepeatChar(static_cast<uint8_t>(blanks), ' ', fill_attribute);
    MoveCursor(static_cast<int16_t>(-blanks));
  }

  // pos reaches 256 after a full text of 255 characters, hence an int.
  int len = text.length;
  int pos = len + 1;
  bool inserting = false;
  bool accepted = false;
  for (;;) {
    const uint8_t key = ReadKeyCode();
    if (key == KeyEscape) {
      len = 0;
      break;
    }
    if (key == KeyEnter) {
      accepted = true;
      break;
    }
    switch (key) {
      case KeyInsert:
        inserting = !inserting;
        if (inserting) SetCursorShape(0, 15);
        else ShowNormalCursor();
        break;
      case KeyDelete:
        if (pos <= len) {
          for (int i = pos; i < len; ++i) text.text[i - 1] = text.text[i];
          --len;
          RedrawCharacters(text, pos, len);
          BlankCell(fill_attribute);
          CursorToCell(pos - 1);
        }
        break;
      case KeyBackspace:
        if (len > 0 && pos == len + 1) {
          --pos;
          --len;
          MoveCursor(-1);
          BlankCell(fill_attribute);
          MoveCursor(-1);
        } else if (pos > 1 && pos <= len) {
          for (int i = pos; i <= len; ++i) text.text[i - 2] = text.text[i - 1];
          --len;
          MoveCursor(-1);
          --pos;
          RedrawCharacters(text, pos, len);
          BlankCell(fill_attribute);
          CursorToCell(pos - 1);
        }
        break;
      case KeyRight:
        if (pos <= len) {
          ++pos;
          MoveCursor(1);
        }
        break;
      case KeyLeft:
        if (pos > 1) {
          --pos;
          MoveCursor(-1);
        }
        break;
      case KeyUp:
        if (pos > 80) {
          pos -= 80;
          MoveCursor(-80);
        }
        break;
      case KeyDown:
        if (len > 0 && pos != len + 1) {
          pos = pos + 80 < len + 1 ? pos + 80 : len + 1;
          CursorToCell(pos - 1);
        }
        break;
      case KeyHome:
        RestoreCursor();
        pos = 1;
        break;
      case KeyEnd:
        pos = len + 1;
        CursorToCell(len);
        break;
      case KeyTab:
      case KeyPageUp:
      case KeyPageDown:
        break;
      default:
        if (key >= KeyF1 && key <= KeyF10) break;
        // Every other code, control codes and unlisted extended keys too, is a character.
        if (!inserting) {
          if (pos <= len || len < limit) {
            text.text[pos - 1] = key;
            ++pos;
            if (len < pos - 1) len = pos - 1;
            RedrawCharacters(text, pos - 1, pos - 1);
          }
        } else if (len < limit) {
          for (int i = len; i >= pos; --i) text.text[i] = text.text[i - 1];
          text.text[pos - 1] = key;
          ++len;
          RedrawCharacters(text, pos, len);
          CursorToCell(pos);
          ++pos;
        }
        break;
    }
  }
  text.length = static_cast<uint8_t>(len);

  CurrentAttribute = caller_attribute;
  RestoreCursor();
  MoveCursor(static_cast<int16_t>(limit));
  if (CursorColumn() != 0) NewLine();
  if (inserting) ShowNormalCursor();
  return accepted;
}
