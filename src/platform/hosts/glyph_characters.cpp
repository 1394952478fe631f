// The glyph-to-character map: built once from the adapter's font and the code page 850
// characters, plus the œ ligature, the one glyph of the viewer's font that the adapter lacks.
#include "glyph_characters.h"

#include <cstring>
#include <unordered_map>

#include "adapter_font.h"
#include "code_page_850.h"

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
