// The glyph-to-character map: built once from the adapter's font and the code page 850
// characters, plus the œ ligature, the one glyph of the viewer's font that the adapter lacks.
#include "glyph_characters.h"

#include <cstring>
#include <unordered_map>

#include "adapter_font.h"
#include "code_page_850.h"
#include "screen_colours.h"

namespace {

constexpr uint8_t kLigatureOe[16] = {
#include "fontdata/oe_ligature.inc"
};

// A glyph's 16 rows as two words, so that a look-up allocates nothing.
struct GlyphKey {
  uint64_t upper, lower;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& key) const { return key.upper * 0x9E3779B97F4A7C15u ^ key.lower; }
};

GlyphKey KeyOf(const uint8_t* glyph16) {
  GlyphKey key;
  std::memcpy(&key.upper, glyph16, 8);
  std::memcpy(&key.lower, glyph16 + 8, 8);
  return key;
}

using GlyphMapType = std::unordered_map<GlyphKey, char32_t, GlyphKeyHash>;

const GlyphMapType& GlyphMap() {
  static const GlyphMapType map = [] {
    GlyphMapType built;
    // The lowest code wins where two codes share a glyph: 00h gives the blank for 20h and FFh.
    for (int code = 0; code < 256; ++code) built.emplace(KeyOf(&kAdapterFont[code * 16]), kCodePage850Glyphs[code]);
    built.emplace(KeyOf(kLigatureOe), U'\u0153');
    return built;
  }();
  return map;
}

}  // namespace

char32_t GlyphCharacter(const uint8_t* glyph16) {
  const auto& map = GlyphMap();
  auto found = map.find(KeyOf(glyph16));
  return found == map.end() ? U'\0' : found->second;
}

namespace {

// A character a text host may show: no C0 or C1 control, no DEL; blanks for the null and
// the no-break space, which the PC draws as empty cells.
char32_t Printable(char32_t c) {
  if (c == 0 || c == 0xA0) return U' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return U'?';
  return c;
}

}  // namespace

std::string Utf8Of(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

void GlyphCharacters(const ScreenState& screen, char32_t out[256]) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t* glyph = &screen.font[code * 16];
    char32_t c = kCodePage850Glyphs[code];
    if (screen.user_font && std::memcmp(glyph, &kAdapterFont[code * 16], 16) != 0) {
      char32_t depicted = GlyphCharacter(glyph);
      if (depicted != 0) c = depicted;  // an unknown glyph keeps its code's character
    }
    out[code] = Printable(c);
  }
}

std::string ScreenText(const ScreenState& screen) {
  char32_t characters[256];
  GlyphCharacters(screen, characters);
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int column = 0; column < kScreenColumns; ++column)
      line += Utf8Of(ShowCell(screen, column, row).glyph_shown ? characters[screen.Cell(column, row)[0]] : U' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}
