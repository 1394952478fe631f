// The line editor: the field being edited in one record, one small function per key, and one
// helper that puts the cursor on a cell of the field. The field's start is the screen's saved
// cursor position for the whole edit (a position saved before is lost).
#include "screen/line_editor.h"

#include "input/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"

namespace {

// The field's cells are numbered from 0 in reading order from its start: the character at text
// index i stands on cell i, and after every key the cursor stands on cell `position`, from 0
// (the first character) to the text's length (behind the last one).
struct Field {
  CountedString* text;     // the caller's text, edited in place; its length is the text's
  uint8_t limit;           // cells of the field, 1 to 255: the longest text
  uint8_t position;        // the cursor's cell
  bool inserting;          // insert mode (block cursor), else overwrite mode
  uint8_t text_attribute;  // the cells of the text
  uint8_t fill_attribute;  // the free cells behind it
};
Field field MODULE_STATE;  // during EditLine

// The cursor onto field cell `cell`, counted from the field's start.
void PutCursorOnCell(int cell) {
  RestoreCursor();
  MoveCursor(static_cast<int16_t>(cell));
}

void MoveTo(int cell) {
  field.position = static_cast<uint8_t>(cell);
  PutCursorOnCell(cell);
}

// `count` characters of the text from cell `first` on, in the text attribute.
void ShowCharacters(int first, int count) {
  PutCursorOnCell(first);
  WriteTextAttr(TextOfBytes(field.text->text + first, static_cast<size_t>(count)), field.text_attribute);
}

// Takes the character under the cursor out: the rest of the text moves one cell to the left
// and the cell it leaves at the end becomes a free cell again.
void RemoveCharacter() {
  CountedString& text = *field.text;
  const int at = field.position;
  for (int i = at; i + 1 < text.length; ++i) text.text[i] = text.text[i + 1];
  --text.length;
  ShowCharacters(at, text.length - at);
  WriteTextAttr(MakeText(" "), field.fill_attribute);
  PutCursorOnCell(at);
}

void ToggleInsert() {
  field.inserting = !field.inserting;
  if (field.inserting) ShowBlockCursor();
  else ShowNormalCursor();
}

void DeleteUnderCursor() {
  if (field.position < field.text->length) RemoveCharacter();
}

void DeleteBeforeCursor() {
  if (field.position == 0) return;
  --field.position;
  RemoveCharacter();
}

void CursorRight() {
  if (field.position < field.text->length) MoveTo(field.position + 1);
}

void CursorLeft() {
  if (field.position > 0) MoveTo(field.position - 1);
}

// Up and Down move by a screen row's worth of cells; Down stops behind the last character.
void CursorUp() {
  if (field.position >= kScreenColumns) MoveTo(field.position - kScreenColumns);
}

void CursorDown() {
  const int length = field.text->length;
  if (field.position == length) return;
  MoveTo(field.position + kScreenColumns < length ? field.position + kScreenColumns : length);
}

// Overwrite mode puts the character on the cell under the cursor, as long as that is a cell of
// the field; insert mode moves the rest of the text one cell on to make room, as long as the
// field has a free cell.
void TypeCharacter(uint8_t character) {
  CountedString& text = *field.text;
  const int at = field.position;
  if (!field.inserting) {
    if (at == field.limit) return;
    text.text[at] = character;
    if (at == text.length) ++text.length;
    ShowCharacters(at, 1);
  } else {
    if (text.length == field.limit) return;
    for (int i = text.length; i > at; --i) text.text[i] = text.text[i - 1];
    text.text[at] = character;
    ++text.length;
    ShowCharacters(at, text.length - at);
  }
  MoveTo(at + 1);
}

// Every key but Enter and Escape, which end the edit. A code that is neither listed here nor
// F1 to F10 is a character, control codes and unlisted extended keys too.
void HandleKey(uint8_t key) {
  switch (key) {
    case KeyInsert: ToggleInsert(); break;
    case KeyDelete: DeleteUnderCursor(); break;
    case KeyBackspace: DeleteBeforeCursor(); break;
    case KeyRight: CursorRight(); break;
    case KeyLeft: CursorLeft(); break;
    case KeyUp: CursorUp(); break;
    case KeyDown: CursorDown(); break;
    case KeyHome: MoveTo(0); break;
    case KeyEnd: MoveTo(field.text->length); break;
    case KeyTab:
    case KeyPageUp:
    case KeyPageDown: break;
    default:
      if (key < KeyF1 || key > KeyF10) TypeCharacter(key);
      break;
  }
}

}  // namespace

bool EditLine(CountedString& text, uint8_t max, uint8_t text_attribute, uint8_t fill_attribute) {
  field.text = &text;
  field.limit = max == 0 ? 255 : max;
  field.inserting = false;
  field.text_attribute = text_attribute;
  field.fill_attribute = fill_attribute;
  SaveCursor();
  CutText(text, field.limit);
  // The text, then the free cells, and the cursor behind the text.
  ShowCharacters(0, text.length);
  RepeatChar(static_cast<uint8_t>(field.limit - text.length), ' ', fill_attribute);
  MoveTo(text.length);

  bool accepted = false;
  for (;;) {
    const uint8_t key = ReadKeyCode();
    if (key == KeyEnter) {
      accepted = true;
      break;
    }
    if (key == KeyEscape) {
      text.length = 0;
      break;
    }
    HandleKey(key);
  }

  PutCursorOnCell(field.limit);
  if (CursorColumn() != 0) NewLine();
  if (field.inserting) ShowNormalCursor();
  return accepted;
}
