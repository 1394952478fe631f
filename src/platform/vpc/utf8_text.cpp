// UTF-8 texts in code page 850. Written here rather than over iconv: the mapping has rules of
// its own (œ by the viewer's font or as oe, the plain forms of the typographic characters), the
// text must be strictly valid UTF-8 as a whole before any of it is converted, and the pass must
// keep pace with the program's own reading of a 20,000,000-byte text, which a table and a
// 16-byte ASCII stride do and the C library's converter does not.
#include "utf8_text.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code_page_850.h"

namespace {

// What one character becomes: a code (bits 0-7), or with kSpecial one of the texts below; with
// kRedrawn, a code whose glyph the viewer's font redraws.
constexpr uint16_t kSpecial = 0x100;
constexpr uint16_t kRedrawn = 0x200;
enum Special : uint16_t { kEllipsis, kEuro, kCapitalOe, kSmallOe };

constexpr uint8_t kOeCode = 0x9C;
// The codes whose glyphs the viewer's font redraws (the Western letters it shows there).
constexpr uint8_t kRedrawnCodes[] = {0x9C, 0xAB, 0xBB, 0xC9, 0xE0, 0xE2, 0xE7,
                                     0xE8, 0xE9, 0xEA, 0xEE, 0xF4, 0xF9, 0xFB};

// The code point table of the Basic Multilingual Plane (the characters of 2 and 3 bytes).
const std::vector<uint16_t>& Mapping() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(0x10000, '?');
    for (char32_t c = 0; c < 0x80; ++c) t[c] = static_cast<uint16_t>(c);
    for (int code = 0x80; code < 0x100; ++code) {
      uint16_t entry = static_cast<uint16_t>(code);
      for (uint8_t redrawn : kRedrawnCodes)
        if (code == redrawn) entry |= kRedrawn;
      t[kCodePage850Glyphs[code]] = entry;
    }
    for (char32_t c : {U'\u2019', U'\u2018', U'\u2032'}) t[c] = '\'';
    for (char32_t c : {U'\u201C', U'\u201D', U'\u201E'}) t[c] = '"';
    for (char32_t c : {U'\u2013', U'\u2014'}) t[c] = '-';
    t[0x00A0] = 0xFF;
    t[0x202F] = 0xFF;
    t[0x2026] = kSpecial | kEllipsis;
    t[0x20AC] = kSpecial | kEuro;
    t[0x0152] = kSpecial | kCapitalOe;
    t[0x0153] = kSpecial | kSmallOe;
    return t;
  }();
  return table;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the character of 2 to 4 bytes at raw[i] (raw[i] not ASCII) strictly: no overlong
// form, no surrogate, nothing above U+10FFFF, nothing cut short. Its length, or 0 when invalid;
// `c` is left above the plane for a character of 4 bytes, which the code page never holds.
size_t DecodeStrict(const uint8_t* raw, size_t i, size_t n, char32_t& c) {
  const uint8_t b = raw[i];
  if (b >= 0xC2 && b <= 0xDF) {
    if (i + 1 >= n || !IsContinuation(raw[i + 1])) return 0;
    c = static_cast<char32_t>((b & 0x1F) << 6 | (raw[i + 1] & 0x3F));
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (i + 2 >= n || !IsContinuation(raw[i + 1]) || !IsContinuation(raw[i + 2])) return 0;
    if ((b == 0xE0 && raw[i + 1] < 0xA0) || (b == 0xED && raw[i + 1] > 0x9F)) return 0;
    c = static_cast<char32_t>((b & 0x0F) << 12 | (raw[i + 1] & 0x3F) << 6 | (raw[i + 2] & 0x3F));
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (i + 3 >= n || !IsContinuation(raw[i + 1]) || !IsContinuation(raw[i + 2]) || !IsContinuation(raw[i + 3]))
      return 0;
    if ((b == 0xF0 && raw[i + 1] < 0x90) || (b == 0xF4 && raw[i + 1] > 0x8F)) return 0;
    c = 0x10000;
    return 4;
  }
  return 0;
}

// The length of the run of ASCII bytes from raw[i]. With `out`, the run is also copied to
// out[o], and o moves past it; the output never runs ahead of the input, so whole 16-byte
// stores fit.
inline size_t AsciiRun(const uint8_t* raw, size_t i, size_t n, uint8_t* out, size_t& o) {
  const size_t start = i;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    if (out != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + (i - start)), block);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (mask != 0) {
      i += static_cast<unsigned>(__builtin_ctz(mask));
      o += out != nullptr ? i - start : 0;
      return i - start;
    }
    i += 16;
  }
#endif
  while (i < n && raw[i] < 0x80) {
    if (out != nullptr) out[o + (i - start)] = raw[i];
    ++i;
  }
  o += out != nullptr ? i - start : 0;
  return i - start;
}

struct Outcome {
  bool valid = true;
  bool beyond_ascii = false;
  bool small_oe = false;  // an œ was written as 9Ch
  bool redrawn = false;   // a character whose code the viewer's font redraws
};

// One pass over the text from raw[start] into `out` (at least as large as the text: no character
// grows), whose first `start` bytes already hold the text's ASCII beginning.
Outcome Convert(std::string_view text, size_t start, bool oe_as_letters, std::string& out, size_t& written) {
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  uint8_t* o_base = reinterpret_cast<uint8_t*>(out.data());
  const std::vector<uint16_t>& mapping = Mapping();
  Outcome outcome;
  size_t i = start, o = start;
  if (start == 0 && n >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
    i = 3;  // the byte-order mark
    outcome.beyond_ascii = true;
  }
  for (;;) {
    i += AsciiRun(raw, i, n, o_base, o);
    if (i >= n) break;
    char32_t c = 0;
    size_t length = DecodeStrict(raw, i, n, c);
    if (length == 0) {
      outcome.valid = false;
      return outcome;
    }
    i += length;
    outcome.beyond_ascii = true;
    const uint16_t entry = c < 0x10000 ? mapping[c] : uint16_t{'?'};
    if ((entry & kSpecial) == 0) {
      o_base[o++] = static_cast<uint8_t>(entry);
      outcome.redrawn |= (entry & kRedrawn) != 0;
      continue;
    }
    const char* plain = "";
    switch (entry & 0xFF) {
      case kEllipsis: plain = "..."; break;
      case kEuro: plain = "EUR"; break;
      case kCapitalOe: plain = "OE"; break;
      case kSmallOe:
        if (!oe_as_letters) {
          o_base[o++] = kOeCode;
          outcome.small_oe = true;
          continue;
        }
        plain = "oe";
        break;
    }
    const size_t plain_length = std::strlen(plain);
    std::memcpy(o_base + o, plain, plain_length);
    o += plain_length;
  }
  written = o;
  return outcome;
}

}  // namespace

bool ConvertUtf8Text(std::string_view raw, std::string& out) {
  // A plain ASCII text is left as it is without writing a byte of it.
  size_t unused = 0;
  const size_t ascii = AsciiRun(reinterpret_cast<const uint8_t*>(raw.data()), 0, raw.size(), nullptr, unused);
  if (ascii == raw.size()) return false;
  out.resize(raw.size());
  std::memcpy(out.data(), raw.data(), ascii);
  size_t written = 0;
  Outcome outcome = Convert(raw, ascii, false, out, written);
  if (!outcome.valid || !outcome.beyond_ascii) return false;
  // œ by the viewer's font only when no other character would change its look by that font.
  if (outcome.small_oe && outcome.redrawn) Convert(raw, ascii, true, out, written);
  out.resize(written);
  return true;
}
