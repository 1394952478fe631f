// UTF-8 texts in code page 850. Written here rather than over iconv: the mapping has rules of
// its own (œ by the viewer's font or as oe, the plain forms of the typographic characters), the
// text must be strictly valid UTF-8 as a whole before any of it is read, and the count and the
// reads must keep pace with the program's own reading of a 20,000,000-byte text, which a table
// and an ASCII stride do and the C library's converter does not.
//
// Where the host has AVX-512 with its byte permutes and compressions, 64 bytes of ASCII and of
// the two-byte characters of Latin-1 (the French letters, « and ») are counted or converted at
// once; any other character takes the one-by-one path, which is the whole path elsewhere.
#include "utf8_text.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FEUILLOIR_WIDE_UTF8 1
#endif

#include "code_page_850.h"
#include "host_threads.h"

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
// for U+0080 to U+00FF the codes as the 64-byte path takes them (0 for a character of a special
// form, which that path leaves to the one-by-one path); filled at their first use, on the
// thread that counts before any helper starts.
struct Tables {
  uint16_t mapping[0x10000];
  alignas(64) uint8_t latin_codes[128];
};

const Tables& TablesOnce() {
  static Tables tables;
  static const bool filled = [] {
    uint16_t* table = tables.mapping;
    for (char32_t c = 0; c < 0x10000; ++c) table[c] = c < 0x80 ? static_cast<uint16_t>(c) : uint16_t{'?'};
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

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the character of 2 to 4 bytes at raw[i] (raw[i] not ASCII) strictly: no overlong
// form, no surrogate, nothing above U+10FFFF, nothing cut short. Its length, or 0 when invalid;
// `c` is left above the plane for a character of 4 bytes, which the code page never holds.
inline size_t DecodeStrict(const uint8_t* raw, size_t i, size_t n, char32_t& c) {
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

// The length of the run of ASCII bytes at the start of the text.
inline size_t AsciiLength(const uint8_t* raw, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i))));
    if (mask != 0) return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
#endif
  while (i < n && raw[i] < 0x80) ++i;
  return i;
}

bool IsByteOrderMark(const uint8_t* raw, size_t n) { return n >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF; }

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

// Where a count or a conversion of some bytes stopped.
enum class Stop {
  kEnd,      // at the end of the bytes
  kCut,      // before a character cut by the end of the bytes, to be taken with those after it
  kFull,     // before a character whose form has no room left
  kInvalid,  // at bytes that are not UTF-8
};

// What counting a part of a text found.
struct Tally {
  bool valid = true;
  size_t output = 0;  // bytes of the code page 850 form
};

// Counts the characters of raw[i, n) one by one, at least up to `until` (a character's end at
// or past it) unless it stops before; the offset it got to.
size_t CountOneByOne(const uint8_t* raw, size_t i, size_t n, size_t until, bool text_ends, Tally& tally, Stop& stop) {
  const uint16_t* mapping = TablesOnce().mapping;
  while (i < until) {
    const size_t ascii = AsciiLength(raw + i, n - i);
    i += ascii;
    tally.output += ascii;
    if (i >= n) break;
    if (i >= until) return i;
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
// Sixteen bytes at a time while sixteen fit: the bytes stored past the run are written over
// next.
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
#endif
  while (i < n && o < room && raw[i] < 0x80) out[o++] = raw[i++];
}

// Converts the characters of raw[i, n) one by one into out[o, room), at least up to `until`
// unless it stops before; the offset it got to.
size_t ConvertOneByOne(const uint8_t* raw, size_t i, size_t n, size_t until, bool text_ends, uint8_t* out,
                       size_t room, size_t& o, Stop& stop) {
  const uint16_t* mapping = TablesOnce().mapping;
  size_t at = o;  // local: the output's bytes may alias `o`
  while (i < until) {
    CopyAscii(raw, i, n, out, room, at);
    if (i >= n) break;
    if (raw[i] < 0x80) {  // no room for the rest of the run
      stop = Stop::kFull;
      break;
    }
    if (i >= until) break;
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

// The bytes a counting thread reads at a time into a buffer of its own.
constexpr size_t kSliceBytes = 64u << 10;

// One pass over the piece [begin, end) of the text, a slice at a time into `slice`, the
// thread's own buffer of kSliceBytes; a character cut by a slice's end starts the next slice. A
// piece starts at a character's first byte; the byte-order mark is the text's first piece's.
Tally CountPiece(const Utf8Source& source, size_t begin, size_t end, uint8_t* slice) {
  Tally tally;
  for (size_t at = begin; at < end;) {
    const size_t n = std::min(kSliceBytes, end - at);
    if (!source.read(at, n, reinterpret_cast<char*>(slice))) {
      tally.valid = false;
      break;
    }
    const size_t first = at == 0 && IsByteOrderMark(slice, n) ? 3 : 0;
    Stop stop = Stop::kEnd;
    const size_t counted = CountSome(slice, first, n, at + n == end, tally, stop);
    if (stop == Stop::kInvalid || (stop == Stop::kCut && counted == 0)) {
      tally.valid = false;
      break;
    }
    at += counted;
  }
  return tally;
}

// Pieces of at least this many bytes are counted side by side, on at most kMostThreads
// threads; a text has twice as many pieces as threads, so that a helper that starts late
// leaves its share to the others.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kMostThreads = 8;
constexpr size_t kMostPieces = 2 * kMostThreads;

// The pieces of one count, taken in turn by the calling thread and the helpers that started:
// with none, the calling thread counts them all. Each thread takes its slice buffer from
// `slices`, allocated on the calling thread: a helper allocates nothing, so that the host's
// allocator keeps no arena of its own for it.
struct Counting {
  const Utf8Source& source;
  size_t count;
  size_t starts[kMostPieces + 1];
  Tally tallies[kMostPieces];
  uint8_t* slices;  // a buffer of kSliceBytes for each thread
  std::atomic<size_t> next{0};
  std::atomic<size_t> threads{0};

  static void CountPieces(void* context) {
    Counting& c = *static_cast<Counting*>(context);
    uint8_t* const slice = c.slices + c.threads.fetch_add(1, std::memory_order_relaxed) * kSliceBytes;
    for (size_t k; (k = c.next.fetch_add(1, std::memory_order_relaxed)) < c.count;)
      c.tallies[k] = CountPiece(c.source, c.starts[k], c.starts[k + 1], slice);
  }
};

// The bytes of the source a reader holds at a time: 64 KB, or the whole of a shorter text and
// room for a character cut by its end.
constexpr size_t kReaderBytes = 64u << 10;
size_t ReaderCapacity(const Utf8Layout& layout) { return std::min(kReaderBytes, layout.source_size + 4); }

}  // namespace

std::unique_ptr<Utf8Layout> CountUtf8Text(const Utf8Source& source, bool& short_of_memory) {
  short_of_memory = false;
  TablesOnce();
  const size_t n = source.size;
  const size_t threads = std::min<size_t>(kMostThreads, HelperThreadsAvailable() + 1);
  Counting c{source, std::max<size_t>(1, std::min<size_t>(2 * threads, n / kPieceBytes)), {}, {}, nullptr};
  // Each piece starts at the first byte of a character: past at most three continuation bytes.
  c.starts[0] = 0;
  for (size_t k = 1; k < c.count; ++k) {
    size_t at = n / c.count * k;
    uint8_t around[4] = {};
    const size_t looked = std::min<size_t>(4, n - at);
    if (!source.read(at, looked, reinterpret_cast<char*>(around))) return nullptr;
    for (size_t step = 0; step < 3 && step < looked && IsContinuation(around[step]); ++step) ++at;
    c.starts[k] = at;
  }
  c.starts[c.count] = n;
  // At most one thread for each piece, the calling one included.
  const size_t counting_threads = std::min(threads, c.count);
  std::unique_ptr<uint8_t[]> slices(new (std::nothrow) uint8_t[counting_threads * kSliceBytes]);
  std::unique_ptr<Utf8Layout> layout(new (std::nothrow) Utf8Layout);
  if (slices == nullptr || layout == nullptr) {
    short_of_memory = true;
    return nullptr;
  }
  c.slices = slices.get();
  {
    HelperThreads helpers;
    helpers.Start(static_cast<unsigned>(counting_threads - 1), Counting::CountPieces, &c);
    Counting::CountPieces(&c);
  }
  Tally all;
  for (size_t k = 0; k < c.count; ++k) {
    all.valid &= c.tallies[k].valid;
    all.output += c.tallies[k].output;
  }
  if (!all.valid) return nullptr;
  layout->source_size = n;
  layout->size = all.output;
  return layout;
}

std::unique_ptr<Utf8Reader> Utf8Reader::Open(std::shared_ptr<const Utf8Layout> layout, Utf8Source source) {
  std::unique_ptr<Utf8Reader> reader(new (std::nothrow) Utf8Reader);
  if (reader == nullptr) return nullptr;
  reader->raw_.reset(new (std::nothrow) uint8_t[ReaderCapacity(*layout)]);
  if (reader->raw_ == nullptr) return nullptr;
  reader->layout_ = std::move(layout);
  reader->source_ = std::move(source);
  return reader;
}

void Utf8Reader::Refill() {
  const size_t left = raw_end_ - raw_begin_;
  std::memmove(raw_.get(), raw_.get() + raw_begin_, left);
  raw_begin_ = 0;
  raw_end_ = left;
  const size_t more = std::min(ReaderCapacity(*layout_) - left, layout_->source_size - source_at_);
  if (more == 0) return;
  if (!source_.read(source_at_, more, reinterpret_cast<char*>(raw_.get() + left))) {
    broken_ = true;
    return;
  }
  if (source_at_ == 0 && IsByteOrderMark(raw_.get(), more)) raw_begin_ = 3;
  source_at_ += more;
  raw_end_ += more;
}

size_t Utf8Reader::ConvertNext(uint8_t* to, size_t count) {
  count = std::min(count, layout_->size - converted_at_);
  size_t done = 0;
  while (done < count && !broken_) {
    if (pending_begin_ < pending_end_) {
      const size_t n = std::min(count - done, pending_end_ - pending_begin_);
      std::memcpy(to + done, pending_ + pending_begin_, n);
      pending_begin_ += n;
      done += n;
      continue;
    }
    // A character of the source is whole in the buffer unless the source ends within it.
    if (raw_end_ - raw_begin_ < 4 && source_at_ < layout_->source_size) {
      Refill();
      if (broken_) break;
    }
    if (raw_begin_ == raw_end_) {  // the text ends before its counted size: no longer as counted
      broken_ = true;
      break;
    }
    const uint8_t* raw = raw_.get() + raw_begin_;
    const size_t n = raw_end_ - raw_begin_;
    const bool text_ends = source_at_ == layout_->source_size;
    size_t o = done;
    Stop stop = Stop::kEnd;
    const size_t used = ConvertSome(raw, 0, n, text_ends, to, count, o, stop);
    raw_begin_ += used;
    done = o;
    if (stop == Stop::kInvalid) {
      broken_ = true;
    } else if (stop == Stop::kCut) {
      if (source_at_ < layout_->source_size) {
        Refill();
      } else {
        broken_ = true;
      }
    } else if (stop == Stop::kFull && done < count) {
      // The next character's form goes past the bytes asked: its rest waits for the next read.
      if (raw_end_ - raw_begin_ < 4 && source_at_ < layout_->source_size) Refill();
      if (broken_) break;
      size_t form = 0;
      Stop again = Stop::kEnd;
      raw_begin_ += ConvertSome(raw_.get() + raw_begin_, 0, std::min<size_t>(4, raw_end_ - raw_begin_),
                                source_at_ == layout_->source_size, pending_, 3, form, again);
      pending_begin_ = 0;
      pending_end_ = form;
      if (form == 0) broken_ = true;
    }
  }
  converted_at_ += done;
  return done;
}

// The blocks converted ahead: a ring that the helper fills and the reads empty, in order. The
// helper, once the ring is full, waits until half of it is free, so that it wakes once for a
// few blocks. It converts ahead while a core is spare for it: once other helpers take the
// cores (those that populate the screen image's memory), it stops, and the reads convert the
// rest themselves.
struct Utf8Reader::Ahead {
  static constexpr size_t kSlots = 4;
  static constexpr size_t kSlotBytes = 64u << 10;
  std::unique_ptr<uint8_t[]> bytes;  // kSlots blocks of kSlotBytes
  size_t lengths[kSlots] = {};       // a block shorter than kSlotBytes is the last
  std::mutex mutex;
  std::condition_variable ready, room;
  size_t produced = 0, consumed = 0;
  size_t read_in_slot = 0;  // of the block the reads are in
  bool finished = false, stop = false;
  HelperThreads helper;
};

Utf8Reader::~Utf8Reader() {
  if (ahead_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(ahead_->mutex);
    ahead_->stop = true;
  }
  ahead_->room.notify_one();
  ahead_->helper.Join();
}

void Utf8Reader::StartAhead() {
  if (HelperThreadsAvailable() <= HelperThreadsRunning() || layout_->size <= Ahead::kSlotBytes) return;
  std::unique_ptr<Ahead> ahead(new (std::nothrow) Ahead);
  if (ahead == nullptr) return;
  ahead->bytes.reset(new (std::nothrow) uint8_t[Ahead::kSlots * Ahead::kSlotBytes]);
  if (ahead->bytes == nullptr) return;
  ahead_ = std::move(ahead);
  if (ahead_->helper.Start(1, ConvertAhead, this) == 0) ahead_.reset();
}

void Utf8Reader::ConvertAhead(void* context) {
  Utf8Reader& reader = *static_cast<Utf8Reader*>(context);
  Ahead& a = *reader.ahead_;
  for (;;) {
    size_t slot;
    {
      std::unique_lock<std::mutex> lock(a.mutex);
      if (a.produced - a.consumed == Ahead::kSlots)
        a.room.wait(lock, [&a] { return a.stop || a.produced - a.consumed <= Ahead::kSlots / 2; });
      if (a.stop) return;
      if (HelperThreadsRunning() > HelperThreadsAvailable()) {  // itself among them
        a.finished = true;
        break;
      }
      slot = a.produced % Ahead::kSlots;
    }
    const size_t n = reader.ConvertNext(a.bytes.get() + slot * Ahead::kSlotBytes, Ahead::kSlotBytes);
    {
      std::lock_guard<std::mutex> lock(a.mutex);
      a.lengths[slot] = n;
      ++a.produced;
      a.finished = n < Ahead::kSlotBytes;
    }
    a.ready.notify_one();
    if (n < Ahead::kSlotBytes) return;
  }
  a.ready.notify_one();
}

size_t Utf8Reader::ReadAhead(uint8_t* to, size_t count) {
  Ahead& a = *ahead_;
  size_t done = 0;
  while (done < count) {
    size_t slot, length;
    {
      std::unique_lock<std::mutex> lock(a.mutex);
      a.ready.wait(lock, [&a] { return a.consumed < a.produced || a.finished; });
      if (a.consumed == a.produced) break;
      slot = a.consumed % Ahead::kSlots;
      length = a.lengths[slot];
    }
    const size_t n = std::min(count - done, length - a.read_in_slot);
    std::memcpy(to + done, a.bytes.get() + slot * Ahead::kSlotBytes + a.read_in_slot, n);
    done += n;
    a.read_in_slot += n;
    if (a.read_in_slot == length) {
      bool wake;
      {
        std::lock_guard<std::mutex> lock(a.mutex);
        ++a.consumed;
        a.read_in_slot = 0;
        wake = a.produced - a.consumed == Ahead::kSlots / 2;
      }
      if (wake) a.room.notify_one();
    }
  }
  return done;
}

size_t Utf8Reader::Read(uint8_t* to, size_t count) {
  if (!ahead_tried_) {
    ahead_tried_ = true;
    StartAhead();
  }
  count = std::min(count, layout_->size - output_at_);
  size_t done = ahead_ != nullptr ? ReadAhead(to, count) : 0;
  // Past the blocks converted ahead (all of them, or those before the helper stopped).
  if (done < count) done += ConvertNext(to + done, count - done);
  output_at_ += done;
  return done;
}

std::optional<std::string> ConvertUtf8Text(std::string_view raw) {
  // A plain ASCII text is left as it is.
  if (AsciiLength(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()) == raw.size()) return std::nullopt;
  Utf8Source source{raw.size(), [raw](size_t position, size_t count, char* to) {
                      std::memcpy(to, raw.data() + position, count);
                      return true;
                    }};
  bool short_of_memory = false;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(source, short_of_memory);
  if (layout == nullptr) return std::nullopt;
  std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, source);
  std::string converted(layout->size, '\0');
  if (reader == nullptr || reader->Read(reinterpret_cast<uint8_t*>(converted.data()), converted.size()) != layout->size)
    return std::nullopt;
  return converted;
}

Utf8Look LookAtUtf8(std::string_view bytes, bool text_ends, size_t& seen) {
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  bool beyond_ascii = false;
  size_t i = 0;
  for (;;) {
    i += AsciiLength(raw + i, n - i);
    if (i >= n) break;
    char32_t c = 0;
    const size_t length = DecodeStrict(raw, i, n, c);
    if (length == 0) {
      if (!text_ends && n - i < 4) break;  // perhaps a character cut by the end
      seen = i;
      return Utf8Look::kNotUtf8;
    }
    beyond_ascii = true;
    i += length;
  }
  seen = i;
  return beyond_ascii ? Utf8Look::kUtf8SoFar : Utf8Look::kAsciiSoFar;
}
