// The scroll view: 24 rows of the screen image at a time, copied from extended memory straight
// into video memory, with the status line on the bottom row.
#include "app/screen_image.h"
#include "app/viewer.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"
#include "xms/xms_client.h"
#include "xms/xms_diagnostics.h"

namespace {

constexpr CountedString kPageShowAction = MakeText("l'affichage du tampon texte");

struct {
  uint32_t scroll_offset;  // block offset of the image row on screen row 0
} view MODULE_STATE;

// The status line: the position bar, then the text through standard output, which takes the
// colours already on the row. Bar and per cent are formed from rows so that they stay exact
// for the largest images.
void DrawStatusLine() {
  int32_t row = static_cast<int32_t>(view.scroll_offset / kRowBytes);
  int32_t last_row = static_cast<int32_t>(LastScrollOffset / kRowBytes);
  PlaceCursor(0, kStatusRow);
  RepeatChar(static_cast<uint8_t>(row * kScreenColumns / last_row), 0x20, kBarAttribute);
  if (!(CursorRow() == kScreenRows && CursorColumn() == 0))
    RepeatChar(static_cast<uint8_t>(kScreenColumns - CursorColumn()), 0x20, kStatusAttribute);
  MoveCursorRows(-1);

  CountedString text = MakeText("Ligne : ");
  AppendDecimal(text, row + 1);
  AppendChar(text, '/');
  AppendDecimal(text, static_cast<int32_t>(TotalRows));
  WriteStandardOutput(text);
  text = MakeText(" (");
  AppendDecimal(text, row * 100 / last_row);
  AppendText(text, MakeText("%)"));
  WriteStandardOutput(text);
}

void ShowScrollPage() {
  XmsMoveRecord.Length = kPageBytes;
  XmsMoveRecord.SourceHandle = XmsHandle;
  XmsMoveRecord.SourceOffset = view.scroll_offset;
  XmsMoveRecord.DestHandle = 0;
  XmsMoveRecord.DestOffset = kVideoMemory;
  XmsMove(&XmsMoveRecord);
  XmsCheck(kPageShowAction);
  if (TotalRows < kScreenRows) return;
  DrawStatusLine();
}

// Moves the view by a signed number of bytes within its bounds; redraws only on a change. The
// sums are formed in 64 bits: an image of a 20,000,000-byte text can pass 2 GB.
void ScrollBy(int64_t delta) {
  int64_t target = static_cast<int64_t>(view.scroll_offset) + delta;
  if (target < 0) target = 0;
  if (target > LastScrollOffset) target = LastScrollOffset;
  if (static_cast<uint32_t>(target) == view.scroll_offset) return;
  view.scroll_offset = static_cast<uint32_t>(target);
  ShowScrollPage();
}

}  // namespace

void RunScrollView() {
  BuildScreenImage();
  view.scroll_offset = 0;
  ShowScrollPage();
  if (TotalRows < kScreenRows) {
    WaitKeyOrClick();
    return;
  }
  uint8_t last_key = 0;
  for (;;) {
    if (KeyWaiting()) {
      last_key = ReadKeyCode();
      int64_t offset = view.scroll_offset;
      switch (last_key) {
        case KeyHome: ScrollBy(-offset); break;
        case KeyPageUp: ScrollBy(-static_cast<int64_t>(kPageBytes)); break;
        case KeyUp: ScrollBy(-static_cast<int64_t>(kRowBytes)); break;
        case KeyDown: ScrollBy(kRowBytes); break;
        case KeyPageDown: ScrollBy(kPageBytes); break;
        case KeyEnd: ScrollBy(static_cast<int64_t>(LastScrollOffset) - offset); break;
        default: break;
      }
    } else if (MousePresent) {
      PollMouse();
    }
    if (last_key == KeyEscape || last_key == KeySpace || MouseLeftDown || MouseRightDown) return;
  }
}
