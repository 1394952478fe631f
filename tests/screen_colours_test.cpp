// The adapter's rule from a cell and its state to what the screen shows, and its pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter_font.h"
#include "screen_colours.h"

namespace {

TEST(ScreenColours, AttributeBlinkAndDisplay) {
  struct Case {
    uint8_t attribute;
    bool blink_enabled, display_enabled, phase_on;
    ShownColours shown;
  };
  const Case cases[] = {
      {0x1E, true, true, true, {14, 1, true, false}},    {0x9E, false, true, true, {14, 9, true, false}},
      {0x9E, true, true, true, {14, 1, true, true}},     {0x9E, true, true, false, {14, 1, false, true}},
      {0x1E, true, true, false, {14, 1, true, false}},   {0xFF, false, true, true, {15, 15, true, false}},
      {0x9E, false, false, true, {0, 0, false, false}},  {0x07, true, false, true, {0, 0, false, false}},
  };
  for (const Case& c : cases) {
    const ShownColours got = ShowAttribute(c.attribute, c.blink_enabled, c.display_enabled, c.phase_on);
    EXPECT_EQ(got.foreground, c.shown.foreground) << int{c.attribute};
    EXPECT_EQ(got.background, c.shown.background) << int{c.attribute};
    EXPECT_EQ(got.glyph_shown, c.shown.glyph_shown) << int{c.attribute};
    EXPECT_EQ(got.blinks, c.shown.blinks) << int{c.attribute};
  }
  EXPECT_EQ(kVgaPalette[6].green, 0x55);  // brown, not dark yellow
}

// A cell's pixels: its glyph's lines in the foreground, the rest in the background, the
// cursor's lines as glyph lines; the blinks' dark phases and the display off as the PC shows
// them.
TEST(ScreenColours, PixelsOfACellTheCursorAndTheBlinks) {
  ScreenState screen{};
  std::memcpy(screen.font, kAdapterFont, sizeof screen.font);
  screen.blink_enabled = true;
  screen.display_enabled = true;
  screen.Cell(2, 1)[0] = 0xDB;  // full block
  screen.Cell(2, 1)[1] = 0x9E;  // blinking yellow on blue
  screen.Cell(3, 1)[0] = ' ';
  screen.Cell(3, 1)[1] = 0x4F;
  screen.cursor_location = 80 + 3;
  screen.cursor_start = 14;
  screen.cursor_end = 15;
  auto pixel = [](const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kScreenPixelColumns + x) * 4];
    return p[0] << 16 | p[1] << 8 | p[2];
  };
  std::vector<uint8_t> rgba(kScreenPixelColumns * kScreenPixelRows * 4);
  RenderScreen(screen, rgba.data());
  EXPECT_EQ(pixel(rgba, 2 * 8 + 4, 16 + 8), 0xFFFF55);
  EXPECT_EQ(pixel(rgba, 3 * 8 + 4, 16 + 8), 0xAA0000);
  EXPECT_EQ(pixel(rgba, 3 * 8 + 4, 16 + 15), 0xFFFFFF);  // the cursor, in the foreground
  EXPECT_EQ(rgba[3], 0xFF);
  RenderScreen(screen, rgba.data(), false, false);
  EXPECT_EQ(pixel(rgba, 2 * 8 + 4, 16 + 8), 0x0000AA);
  EXPECT_EQ(pixel(rgba, 3 * 8 + 4, 16 + 15), 0xAA0000);
  screen.display_enabled = false;
  RenderScreen(screen, rgba.data());
  for (size_t at = 0; at < rgba.size(); at += 4)
    ASSERT_EQ(pixel(rgba, static_cast<int>(at / 4 % kScreenPixelColumns), static_cast<int>(at / 4 / kScreenPixelColumns)), 0)
        << "pixel " << at / 4;
}

}  // namespace
