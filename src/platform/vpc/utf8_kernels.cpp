// The kernels of the UTF-8 reader (utf8_kernels.h). The mapping has rules of its own (œ at 9Ch for
// the viewer's font, plain forms for the fourteen characters at the Windows letters' codes and
// for the typographic characters), written as one table of the Basic Multilingual Plane.
#include "utf8_kernels.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FEUILLOIR_WIDE_UTF8 1
#endif

#include "code_page_850.h"

namespace utf8_kernels {
namespace {

// What one character becomes: a code (bits 0-7), or with kSpecial one of the texts below.
constexpr uint16_t kSpecial = 0x100;
enum Special : uint16_t { kEllipsis, kEuro, kCapitalOe, kSmallOe, kPound, kHalf, kSmallThorn, kCapitalThorn };

constexpr uint8_t kOeCode = 0x9C;

// The characters that code page 850 holds at the fourteen codes the program takes for the
// Windows letters (œ « » É à â ç è é ê î ô ù û), and what each becomes instead: at its own code
// it would load the viewer's font and show as that letter. A plain form that says the same, or
// a code elsewhere in the code page with the same look (¶ at 14h, the single corners).
constexpr struct {
  char32_t character;
  uint16_t entry;
} kPlainForms[] = {
    {U'£', kSpecial | kPound},      {U'½', kSpecial | kHalf},        {U'╗', 0xBF}, {U'╔', 0xDA},
    {U'Ó', 'O'},                    {U'Ô', 'O'},                     {U'þ', kSpecial | kSmallThorn},
    {U'Þ', kSpecial | kCapitalThorn}, {U'Ú', 'U'},                   {U'Û', 'U'},  {U'¯', '-'},
    {U'¶', 0x14},                   {U'¨', '"'},                     {U'¹', '1'},
};

// The code point table of the Basic Multilingual Plane (the characters of 2 and 3 bytes), and
// for U+0080 to U+00FF the codes as the 64-byte path and the one-by-one path's shortcut take
// them (0 for a character of a special form, which they leave to the whole decoding); filled at
// their first use, on the thread that counts before any helper starts.
struct Tables {
  uint16_t mapping[0x10000];
  alignas(64) uint8_t latin_codes[128];
};

const Tables& TablesOnce() {
  static Tables tables;
  static const bool filled = [] {
    uint16_t* table = tables.mapping;
    for (char32_t c = 0; c < 0x10000; ++c) table[c] = c < 0x80 ? static_cast<uint16_t>(c) : uint16_t{'?'};
    // The PC's symbols of the control codes (► at 10h, the program's own continuation mark,
    // • ↑ ↓ ...) and the house at 7Fh, but for the codes a text gives a meaning: tab, line
    // feed, form feed and carriage return. A symbol the upper half also holds (§) keeps its
    // code there.
    for (int code = 0x01; code < 0x20; ++code)
      if (code != 0x09 && code != 0x0A && code != 0x0C && code != 0x0D)
        table[kCodePage850Glyphs[code]] = static_cast<uint16_t>(code);
    table[kCodePage850Glyphs[0x7F]] = 0x7F;
    for (int code = 0x80; code < 0x100; ++code) table[kCodePage850Glyphs[code]] = static_cast<uint16_t>(code);
    for (const auto& plain : kPlainForms) table[plain.character] = plain.entry;
    for (char32_t c : {U'\u2019', U'\u2018', U'\u2032'}) table[c] = '\'';
    for (char32_t c : {U'\u201C', U'\u201D', U'\u201E'}) table[c] = '"';
    for (char32_t c : {U'\u2010', U'\u2011', U'\u2013', U'\u2014', U'\u2212'}) table[c] = '-';
    table[0x00A0] = 0xFF;
    table[0x202F] = 0xFF;
    table[0x2026] = kSpecial | kEllipsis;
    table[0x20AC] = kSpecial | kEuro;
    table[0x0152] = kSpecial | kCapitalOe;
    table[0x0153] = kSpecial | kSmallOe;
    // No character of U+0080 to U+00FF becomes 00h.
    for (int c = 0x80; c < 0x100; ++c)
      tables.latin_codes[c - 0x80] = (table[c] & kSpecial) != 0 ? 0 : static_cast<uint8_t>(table[c]);
    return true;
  }();
  (void)filled;
  return tables;
}


// The form of a table entry: 1 to 3 bytes at `form`; how many.
inline size_t FormOf(uint16_t entry, uint8_t* form) {
  if ((entry & kSpecial) == 0) {
    form[0] = static_cast<uint8_t>(entry);
    return 1;
  }
  auto put = [form](const char* text, size_t length) {
    std::memcpy(form, text, length);
    return length;
  };
  switch (entry & 0xFF) {
    case kEllipsis: return put("...", 3);
    case kEuro: return put("EUR", 3);
    case kCapitalOe: return put("OE", 2);
    case kPound: return put("GBP", 3);
    case kHalf: return put("1/2", 3);
    case kSmallThorn: return put("th", 2);
    case kCapitalThorn: return put("TH", 2);
    default:  // kSmallOe, which the viewer's font shows
      form[0] = kOeCode;
      return 1;
  }
}


// The code of the character at raw[i] when it is one of U+0080 to U+00FF (C2h or C3h, then a
// continuation) with a code of its own, the common case of a French text's letters; else 0,
// for the whole decoding to take it.
inline uint8_t LatinCode(const uint8_t* raw, size_t i, size_t n, const uint8_t* latin_codes) {
  if ((raw[i] & 0xFE) != 0xC2 || i + 1 >= n || !IsContinuation(raw[i + 1])) return 0;
  return latin_codes[(raw[i] & 1) << 6 | (raw[i + 1] & 0x3F)];
}

// Counts the characters of raw[i, n) one by one, at least up to `until` (a character's end at
// or past it) unless it stops before; the offset it got to.
size_t CountOneByOne(const uint8_t* raw, size_t i, size_t n, size_t until, bool text_ends, Tally& tally, Stop& stop) {
  const uint16_t* mapping = TablesOnce().mapping;
  const uint8_t* latin = TablesOnce().latin_codes;
  while (i < until) {
    const size_t ascii = AsciiLength(raw + i, n - i);
    i += ascii;
    tally.output += ascii;
    if (i >= n) break;
    if (i >= until) return i;
    if (LatinCode(raw, i, n, latin) != 0) {
      ++tally.output;
      i += 2;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeStrict(raw, i, n, c);
    if (length == 0) {
      stop = !text_ends && n - i < 4 ? Stop::kCut : Stop::kInvalid;  // perhaps a character cut by the end
      return i;
    }
    const uint16_t entry = c < 0x10000 ? mapping[c] : uint16_t{'?'};
    uint8_t form[3];
    tally.output += FormOf(entry, form);
    i += length;
  }
  stop = i >= n ? Stop::kEnd : stop;
  return i;
}

// Copies the run of ASCII bytes from raw[i] to out[o], within `room`; both move past it.
// Sixteen bytes at a time while sixteen fit (eight without SSE2): the bytes stored past the run
// are written over next.
inline void CopyAscii(const uint8_t* raw, size_t& i, size_t n, uint8_t* out, size_t room, size_t& o) {
#if defined(__SSE2__)
  while (n - i >= 16 && room - o >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), block);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (mask != 0) {
      const unsigned ascii = static_cast<unsigned>(__builtin_ctz(mask));
      i += ascii;
      o += ascii;
      return;
    }
    i += 16;
    o += 16;
  }
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (n - i >= 8 && room - o >= 8) {
    std::memcpy(out + o, raw + i, 8);
    if (const uint64_t high = HighBits(raw + i)) {
      const size_t ascii = FirstHighByte(high);
      i += ascii;
      o += ascii;
      return;
    }
    i += 8;
    o += 8;
  }
#endif
  while (i < n && o < room && raw[i] < 0x80) out[o++] = raw[i++];
}

// Converts the characters of raw[i, n) one by one into out[o, room), at least up to `until`
// unless it stops before; the offset it got to.
size_t ConvertOneByOne(const uint8_t* raw, size_t i, size_t n, size_t until, bool text_ends, uint8_t* out,
                       size_t room, size_t& o, Stop& stop) {
  const uint16_t* mapping = TablesOnce().mapping;
  const uint8_t* latin = TablesOnce().latin_codes;
  size_t at = o;  // local: the output's bytes may alias `o`
  while (i < until) {
    CopyAscii(raw, i, n, out, room, at);
    if (i >= n) break;
    if (raw[i] < 0x80) {  // no room for the rest of the run
      stop = Stop::kFull;
      break;
    }
    if (i >= until) break;
    if (const uint8_t code = LatinCode(raw, i, n, latin); code != 0 && at < room) {
      out[at++] = code;
      i += 2;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeStrict(raw, i, n, c);
    if (length == 0) {
      stop = !text_ends && n - i < 4 ? Stop::kCut : Stop::kInvalid;
      break;
    }
    const uint16_t entry = c < 0x10000 ? mapping[c] : uint16_t{'?'};
    if ((entry & kSpecial) == 0 && at < room) {
      out[at++] = static_cast<uint8_t>(entry);
    } else {
      uint8_t form[3];
      const size_t form_length = FormOf(entry, form);
      if (room - at < form_length) {
        stop = Stop::kFull;
        break;
      }
      std::memcpy(out + at, form, form_length);
      at += form_length;
    }
    i += length;
  }
  o = at;
  return i;
}

#if defined(FEUILLOIR_WIDE_UTF8)
#define FEUILLOIR_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

bool HasWidePath() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  return has;
}

// The masks of the 64 bytes `v` at an offset of the text, `w` the 64 bytes one further on, as
// the wide path takes them: `leads` the leads of Latin-1 characters (C2h, C3h), `continuations`
// their continuations, the first one that of the character the bytes before ended with when
// `carried`; false when the bytes hold another character beyond ASCII, or a lead without its
// continuation, which the one-by-one path takes. Each 64 bytes are taken whole, so that where
// the next ones start never waits for these.
FEUILLOIR_WIDE inline bool LatinMasks(__m512i v, __m512i w, uint64_t carried, uint64_t& leads, uint64_t& continuations) {
  const __m512i top_two = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i continuation = _mm512_set1_epi8(static_cast<char>(0x80));
  leads = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xFE))),
                                 _mm512_set1_epi8(static_cast<char>(0xC2)));
  continuations = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, top_two), continuation);
  const uint64_t continued = _mm512_cmpeq_epi8_mask(_mm512_and_si512(w, top_two), continuation);
  const uint64_t beyond = _mm512_movepi8_mask(v);
  return (beyond & ~(leads | continuations)) == 0 && continuations == ((leads << 1) | carried) &&
         (leads & ~continued) == 0;
}

// The code page 850 code of each Latin-1 character whose lead is in `v`, at the lead's place
// (its continuation in `w`, 40h more after C3h, looked up in the table's two halves); 0 for a
// character of a special form. True when there is none such among `leads`.
FEUILLOIR_WIDE inline bool LatinCodes(__m512i v, __m512i w, uint64_t leads, __m512i low, __m512i high, __m512i& codes) {
  const uint64_t c3 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC3)));
  codes = _mm512_permutex2var_epi8(low, _mm512_mask_add_epi8(w, c3, w, _mm512_set1_epi8(0x40)), high);
  return _mm512_mask_cmpeq_epi8_mask(leads, codes, _mm512_setzero_si512()) == 0;
}

FEUILLOIR_WIDE size_t CountWide(const uint8_t* raw, size_t i, size_t n, bool text_ends, Tally& tally, Stop& stop) {
  const Tables& tables = TablesOnce();
  const __m512i codes_low = _mm512_load_si512(tables.latin_codes);
  const __m512i codes_high = _mm512_load_si512(tables.latin_codes + 64);
  size_t output = tally.output;
  uint64_t carried = 0;
  stop = Stop::kEnd;
  while (i < n) {
    if (n - i > 64) {
      const __m512i v = _mm512_loadu_si512(raw + i);
      if (_mm512_movepi8_mask(v) == 0) {
        i += 64;
        output += 64;
        continue;
      }
      const __m512i w = _mm512_loadu_si512(raw + i + 1);
      uint64_t leads, continuations;
      __m512i codes;
      if (LatinMasks(v, w, carried, leads, continuations) && LatinCodes(v, w, leads, codes_low, codes_high, codes)) {
        i += 64;
        output += 64 - static_cast<size_t>(__builtin_popcountll(continuations));
        carried = leads >> 63;
        continue;
      }
    }
    // Past the continuation of the character counted last.
    i += carried;
    carried = 0;
    tally.output = output;
    i = CountOneByOne(raw, i, n, std::min(n, i + 64), text_ends, tally, stop);
    output = tally.output;
    if (stop != Stop::kEnd) break;
  }
  tally.output = output;
  return i;
}

FEUILLOIR_WIDE size_t ConvertWide(const uint8_t* raw, size_t i, size_t n, bool text_ends, uint8_t* out, size_t room,
                                  size_t& o, Stop& stop) {
  const Tables& tables = TablesOnce();
  const __m512i codes_low = _mm512_load_si512(tables.latin_codes);
  const __m512i codes_high = _mm512_load_si512(tables.latin_codes + 64);
  // A local offset: the output's bytes may alias `o`, which would be reloaded after each store.
  size_t at = o;
  uint64_t carried = 0;
  stop = Stop::kEnd;
  while (i < n) {
    if (n - i > 64 && room - at >= 64) {
      const __m512i v = _mm512_loadu_si512(raw + i);
      if (_mm512_movepi8_mask(v) == 0) {
        _mm512_storeu_si512(out + at, v);
        i += 64;
        at += 64;
        continue;
      }
      const __m512i w = _mm512_loadu_si512(raw + i + 1);
      uint64_t leads, continuations;
      __m512i codes;
      if (LatinMasks(v, w, carried, leads, continuations) && LatinCodes(v, w, leads, codes_low, codes_high, codes)) {
        const uint64_t kept = ~continuations;
        // The whole register is stored: the room holds 64 bytes, and those past the kept ones
        // are written over next.
        _mm512_storeu_si512(out + at, _mm512_maskz_compress_epi8(kept, _mm512_mask_blend_epi8(leads, v, codes)));
        i += 64;
        at += static_cast<size_t>(__builtin_popcountll(kept));
        carried = leads >> 63;
        continue;
      }
    }
    // Past the continuation of the character converted last.
    i += carried;
    carried = 0;
    i = ConvertOneByOne(raw, i, n, std::min(n, i + 64), text_ends, out, room, at, stop);
    if (stop != Stop::kEnd) break;
  }
  o = at;
  return i;
}
#endif

}  // namespace

void PrepareTables() { TablesOnce(); }

// Counts raw[i, n); where it stopped, and why in `stop`.
size_t CountSome(const uint8_t* raw, size_t i, size_t n, bool text_ends, Tally& tally, Stop& stop) {
#if defined(FEUILLOIR_WIDE_UTF8)
  if (HasWidePath()) return CountWide(raw, i, n, text_ends, tally, stop);
#endif
  stop = Stop::kEnd;
  return CountOneByOne(raw, i, n, n, text_ends, tally, stop);
}

// Converts raw[i, n) into out[o, room); where it stopped, and why in `stop`.
size_t ConvertSome(const uint8_t* raw, size_t i, size_t n, bool text_ends, uint8_t* out, size_t room, size_t& o,
                   Stop& stop) {
#if defined(FEUILLOIR_WIDE_UTF8)
  if (HasWidePath()) return ConvertWide(raw, i, n, text_ends, out, room, o, stop);
#endif
  stop = Stop::kEnd;
  return ConvertOneByOne(raw, i, n, n, text_ends, out, room, o, stop);
}

}  // namespace utf8_kernels
