// The window view: a short text at once, in a centred double frame as large as the text, with
// corner decorations when they fit on the screen.
#include "app/viewer.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "screen/frames.h"
#include "screen/screen.h"
#include "screen/screen_layout.h"
#include "screen/text_output.h"
#include "textin/reader.h"
#include "textin/splitter.h"

namespace {

constexpr uint8_t kCentred = 0xFF;
// The largest text that the corner decorations are drawn around.
constexpr uint8_t kDecoratedMaxWidth = 68;
constexpr uint8_t kDecoratedMaxLines = 14;

// Crossings at the corners, with lines running out of them that fade into dots.
void DrawDecorations(uint8_t x, uint8_t y, uint8_t width, uint8_t lines) {
  constexpr CountedString kDot = MakeText("\xFA");
  constexpr CountedString kColon = MakeText(":");
  constexpr CountedString kBar = MakeText("\xB3");
  constexpr CountedString kLeftArm = MakeText("\xFA \xFA\xFA\xC4\xCE");
  constexpr CountedString kRightArm = MakeText("\xCE\xC4\xFA\xFA \xFA");
  const uint8_t left = static_cast<uint8_t>(x - 1);
  const uint8_t right = static_cast<uint8_t>(x + width);
  const uint8_t top = static_cast<uint8_t>(y - 1);
  const uint8_t bottom = static_cast<uint8_t>(y + lines);
  const CountedString* run[3] = {&kDot, &kColon, &kBar};
  CurrentAttribute = kFrameAttribute;
  for (uint8_t k = 0; k < 3; ++k) {
    const uint8_t above = static_cast<uint8_t>(top - 3 + k);
    const uint8_t below = static_cast<uint8_t>(bottom + 3 - k);
    WriteTextAt(left, above, *run[k]);
    WriteTextAt(right, above, *run[k]);
    WriteTextAt(left, below, *run[k]);
    WriteTextAt(right, below, *run[k]);
  }
  WriteTextAt(static_cast<uint8_t>(x - 6), top, kLeftArm);
  WriteTextAt(right, top, kRightArm);
  WriteTextAt(static_cast<uint8_t>(x - 6), bottom, kLeftArm);
  WriteTextAt(right, bottom, kRightArm);
  CurrentAttribute = kNormalAttribute;
}

}  // namespace

void RunWindowView() {
  const uint8_t width = static_cast<uint8_t>(MaxWidth);
  const uint8_t lines = static_cast<uint8_t>(LineCount);
  DrawFrame(kCentred, kCentred, static_cast<uint8_t>(width + 2), static_cast<uint8_t>(lines + 2),
            FrameDouble, kFrameAttribute);
  const uint8_t x = CursorColumn();
  const uint8_t y = CursorRow();
  if (width <= kDecoratedMaxWidth && lines <= kDecoratedMaxLines) DrawDecorations(x, y, width, lines);

  // At most the lines and the width the first pass measured, whatever this pass reads (the
  // file may have been replaced since): nothing lands outside the frame.
  uint8_t k = 0;
  do {
    NextLine();
    CountedString shown = CurrentLine;
    CutText(shown, width);
    while (shown.length < width) AppendChar(shown, 0x20);
    WriteTextAtAttr(x, static_cast<uint8_t>(y + k), shown, kWindowTextAttribute);
    ++k;
  } while (!EndOfData && k < lines);
  WaitKeyOrClick();
}
