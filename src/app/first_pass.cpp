// The first pass: measure the text (widest line, number of lines, Western letters), load the
// font when needed, choose the view and reserve the scroll view's block of extended memory.
#include "app/viewer.h"
#include "files/fatal_error.h"
#include "font/western_font.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/screen_layout.h"
#include "textin/reader.h"
#include "textin/splitter.h"
#include "xms/xms_client.h"
#include "xms/xms_diagnostics.h"

uint8_t ViewMode MODULE_STATE;
uint16_t MaxWidth MODULE_STATE;
uint32_t LineCount MODULE_STATE;
bool WesternText MODULE_STATE;
int32_t XmsBlockKb MODULE_STATE;

namespace {

constexpr uint16_t kWindowMaxWidth = 70;
constexpr uint32_t kWindowMaxLines = kScreenRows - 2;  // 23, inside the frame

// KB for `rows` screen rows of kRowBytes, rounded down, plus one. 160 / 1024 is 5 / 32, which
// keeps the product in range for any number of rows a 20,000,000-byte text can have.
static_assert(kRowBytes * 32 == 5 * 1024, "a screen row is 5/32 KB");
int32_t BlockKbForRows(uint32_t rows) { return static_cast<int32_t>(rows / 32 * 5 + rows % 32 * 5 / 32 + 1); }

void FreeViewerBlock() { XmsFree(XmsHandle); }

}  // namespace

void MeasureText() {
  MousePresent = DetectMouse().length == 0;
  if (MousePresent) PrepareMouse();

  OpenReader(-1);
  LineTally tally = {0, 0};
  bool western = false;
  do {
    // The lines that cannot hold a Western code (or all, once one is found) are only counted;
    // the others are formed and tested.
    CountLines(tally, western ? 0 : kLowestWesternCode);
    NextLine();
    if (CurrentLine.length > tally.widest) tally.widest = CurrentLine.length;
    if (!western) western = HoldsWesternCode(CurrentLine);  // one line that holds one is enough
    ++tally.lines;
  } while (!EndOfData);
  MaxWidth = tally.widest;
  LineCount = tally.lines;
  WesternText = western;

  RewindReader();
  if (WesternText) LoadUserFont(ViewerFont);
  ViewMode = (MaxWidth > kWindowMaxWidth || LineCount > kWindowMaxLines) ? kScrollView : kWindowView;

  if (ViewMode == kScrollView) {
    XmsBlockKb = BlockKbForRows(LineCount < kScreenRows ? kScreenRows : LineCount);
    if (XmsQueryFree() < static_cast<uint32_t>(XmsBlockKb)) {
      CountedString details = DecimalText(XmsBlockKb);
      AppendText(details, MakeText(" Ko recquis contre "));
      AppendDecimal(details, static_cast<int32_t>(XmsQueryFree()));
      AppendText(details, MakeText(" Ko disponnibles"));
      FatalError(MakeText("allocation du tampon mémoire"), MakeText("Fichier texte trop important"), details);
    }
    // The block fits what the driver reports free, so on an XMS 2.0 driver its size fits the
    // 16 bits of DX.
    XmsHandle = XmsAllocate(static_cast<uint32_t>(XmsBlockKb));
    XmsCheck(MakeText("allocation tampon mémoire XMS"));
    // A file that fails while it is read again must not leave the block taken until the PC
    // restarts.
    SetErrorStopCleanup(FreeViewerBlock);
  }
  CarryOver.length = 0;
}
