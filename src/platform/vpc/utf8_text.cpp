// UTF-8 texts in code page 850. Written here rather than over iconv: the mapping has rules of
// its own (œ by the viewer's font or as oe, the plain forms of the typographic characters), the
// text must be strictly valid UTF-8 as a whole before any of it is converted, and the pass must
// keep pace with the program's own reading of a 20,000,000-byte text, which a table and a
// 16-byte ASCII stride do and the C library's converter does not.
#include "utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code_page_850.h"
#include "host_memory.h"
#include "host_threads.h"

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

// The code point table of the Basic Multilingual Plane (the characters of 2 and 3 bytes),
// filled at its first use, on the thread that converts before any helper starts.
const uint16_t* Mapping() {
  static uint16_t table[0x10000];
  static const bool filled = [] {
    for (char32_t c = 0; c < 0x10000; ++c) table[c] = c < 0x80 ? static_cast<uint16_t>(c) : uint16_t{'?'};
    for (int code = 0x80; code < 0x100; ++code) {
      uint16_t entry = static_cast<uint16_t>(code);
      for (uint8_t redrawn : kRedrawnCodes)
        if (code == redrawn) entry |= kRedrawn;
      table[kCodePage850Glyphs[code]] = entry;
    }
    for (char32_t c : {U'\u2019', U'\u2018', U'\u2032'}) table[c] = '\'';
    for (char32_t c : {U'\u201C', U'\u201D', U'\u201E'}) table[c] = '"';
    for (char32_t c : {U'\u2010', U'\u2011', U'\u2013', U'\u2014', U'\u2212'}) table[c] = '-';
    table[0x00A0] = 0xFF;
    table[0x202F] = 0xFF;
    table[0x2026] = kSpecial | kEllipsis;
    table[0x20AC] = kSpecial | kEuro;
    table[0x0152] = kSpecial | kCapitalOe;
    table[0x0153] = kSpecial | kSmallOe;
    return true;
  }();
  (void)filled;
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

// The length of the run of ASCII bytes at the start of the text.
size_t AsciiLength(const uint8_t* raw, size_t n) {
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

// Copies the run of ASCII bytes from raw[i] to out[o]; both move past it. Sixteen bytes at a
// time: the output never runs ahead of the input, so a whole store fits.
inline void CopyAscii(const uint8_t* raw, size_t& i, size_t n, uint8_t* out, size_t& o) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), block);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (mask != 0) {
      unsigned ascii = static_cast<unsigned>(__builtin_ctz(mask));
      i += ascii;
      o += ascii;
      return;
    }
    i += 16;
    o += 16;
  }
#endif
  while (i < n && raw[i] < 0x80) out[o++] = raw[i++];
}

struct Outcome {
  bool valid = true;
  bool short_of_memory = false;  // the host had not the memory to convert
  bool small_oe = false;  // an œ was written as 9Ch
  bool redrawn = false;   // a character whose code the viewer's font redraws
};

// Writes what the character of 2 to 4 bytes at raw[i] becomes at out[o]; its length, or 0 when
// the bytes are not UTF-8.
inline size_t ConvertCharacter(const uint8_t* raw, size_t i, size_t n, const uint16_t* mapping,
                               bool oe_as_letters, uint8_t* out, size_t& o, Outcome& outcome) {
  char32_t c = 0;
  const size_t length = DecodeStrict(raw, i, n, c);
  if (length == 0) return 0;
  const uint16_t entry = c < 0x10000 ? mapping[c] : uint16_t{'?'};
  if ((entry & kSpecial) == 0) {
    out[o++] = static_cast<uint8_t>(entry);
    outcome.redrawn |= (entry & kRedrawn) != 0;
    return length;
  }
  auto put = [&](char a, char b, char c3) {
    out[o++] = static_cast<uint8_t>(a);
    out[o++] = static_cast<uint8_t>(b);
    if (c3 != 0) out[o++] = static_cast<uint8_t>(c3);
  };
  switch (entry & 0xFF) {
    case kEllipsis: put('.', '.', '.'); break;
    case kEuro: put('E', 'U', 'R'); break;
    case kCapitalOe: put('O', 'E', 0); break;
    default:  // kSmallOe
      if (oe_as_letters) {
        put('o', 'e', 0);
      } else {
        out[o++] = kOeCode;
        outcome.small_oe = true;
      }
      break;
  }
  return length;
}

// The bytes a converting thread reads at a time into a buffer of its own.
constexpr size_t kSliceBytes = 256u << 10;

// One pass over the piece [begin, end) of the text into out[begin...] (no character grows, so
// the piece's output fits in its own place); the bytes written in `written`. The bytes come
// from the source a slice at a time into `slice`, the thread's own buffer of kSliceBytes; a
// character cut by a slice's end starts the next slice. A piece starts at a character's first
// byte; the byte-order mark is the text's first piece's.
Outcome ConvertPiece(const Utf8Source& source, const uint16_t* mapping, size_t begin, size_t end,
                     bool oe_as_letters, uint8_t* slice, uint8_t* out, size_t& written) {
  Outcome outcome;
  size_t at = begin, o = begin;
  while (at < end) {
    const size_t n = std::min(kSliceBytes, end - at);
    if (!source.read(at, n, reinterpret_cast<char*>(slice))) {
      outcome.valid = false;
      return outcome;
    }
    const bool last = at + n == end;
    const uint8_t* raw = slice;
    size_t i = 0;
    if (at == 0 && n >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) i = 3;
    for (;;) {
      CopyAscii(raw, i, n, out, o);
      if (i >= n) break;
      const size_t length = ConvertCharacter(raw, i, n, mapping, oe_as_letters, out, o, outcome);
      if (length == 0) {
        if (!last && n - i < 4) break;  // perhaps a character cut by the slice: read it again
        outcome.valid = false;
        return outcome;
      }
      i += length;
    }
    at += i;
  }
  written = o - begin;
  return outcome;
}

// Pieces of at least this many bytes are converted side by side.
constexpr size_t kPieceBytes = 2 << 20;

// The pieces of one conversion, taken in turn by the calling thread and the helpers that
// started: with none, the calling thread converts them all. Each thread takes its slice buffer
// from `slices`, allocated on the calling thread: a helper allocates nothing, so that the host's
// allocator keeps no arena of its own for it.
struct Conversion {
  const Utf8Source& source;
  const uint16_t* mapping;
  bool oe_as_letters;
  uint8_t* out;
  size_t count;
  size_t starts[ConvertedText::kMostPieces + 1];
  Outcome outcomes[ConvertedText::kMostPieces];
  size_t lengths[ConvertedText::kMostPieces];
  uint8_t* slices;  // count buffers of kSliceBytes
  std::atomic<size_t> next{0};
  std::atomic<size_t> threads{0};

  static void ConvertSome(void* context) {
    Conversion& c = *static_cast<Conversion*>(context);
    uint8_t* const slice = c.slices + c.threads.fetch_add(1, std::memory_order_relaxed) * kSliceBytes;
    for (size_t k; (k = c.next.fetch_add(1, std::memory_order_relaxed)) < c.count;) {
      c.outcomes[k] = ConvertPiece(c.source, c.mapping, c.starts[k], c.starts[k + 1], c.oe_as_letters, slice, c.out,
                                   c.lengths[k]);
    }
  }
};

// Converts the whole text in pieces, side by side; the outcome of all of them.
Outcome ConvertPieces(const Utf8Source& source, bool oe_as_letters, ConvertedText& converted) {
  const size_t n = source.size;
  const size_t threads = std::min<size_t>(ConvertedText::kMostPieces, HelperThreadsAvailable() + 1);
  Conversion c{source, Mapping(), oe_as_letters, converted.buffer.get(),
               std::max<size_t>(1, std::min<size_t>(threads, n / kPieceBytes)), {}, {}, {}, nullptr};
  // At most one thread for each piece, the calling one included.
  std::unique_ptr<uint8_t[]> slices(new (std::nothrow) uint8_t[c.count * kSliceBytes]);
  if (slices == nullptr) return Outcome{false, true};
  c.slices = slices.get();
  // Each piece starts at the first byte of a character: past at most three continuation bytes.
  c.starts[0] = 0;
  for (size_t k = 1; k < c.count; ++k) {
    size_t at = n / c.count * k;
    uint8_t around[4] = {};
    const size_t looked = std::min<size_t>(4, n - at);
    if (!source.read(at, looked, reinterpret_cast<char*>(around))) return Outcome{false};
    for (size_t step = 0; step < 3 && step < looked && IsContinuation(around[step]); ++step) ++at;
    c.starts[k] = at;
  }
  c.starts[c.count] = n;
  {
    HelperThreads helpers;
    helpers.Start(static_cast<unsigned>(c.count - 1), Conversion::ConvertSome, &c);
    Conversion::ConvertSome(&c);
  }

  Outcome all;
  converted.piece_count = c.count;
  converted.size = 0;
  for (size_t k = 0; k < c.count; ++k) {
    all.valid &= c.outcomes[k].valid;
    all.short_of_memory |= c.outcomes[k].short_of_memory;
    all.small_oe |= c.outcomes[k].small_oe;
    all.redrawn |= c.outcomes[k].redrawn;
    converted.pieces[k] = {c.starts[k], c.lengths[k]};
    converted.size += c.lengths[k];
  }
  return all;
}

}  // namespace

void ConvertedText::CopyOut(size_t offset, uint8_t* to, size_t count) const {
  for (size_t k = 0; k < piece_count; ++k) {
    const Piece& piece = pieces[k];
    if (count == 0) return;
    if (offset >= piece.length) {
      offset -= piece.length;
      continue;
    }
    const size_t n = std::min(count, piece.length - offset);
    std::memcpy(to, buffer.get() + piece.at + offset, n);
    to += n;
    count -= n;
    offset = 0;
  }
}

std::string ConvertedText::Bytes() const {
  std::string bytes(size, '\0');
  CopyOut(0, reinterpret_cast<uint8_t*>(bytes.data()), size);
  return bytes;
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

std::unique_ptr<ConvertedText> ConvertUtf8Text(const Utf8Source& source, bool& short_of_memory) {
  short_of_memory = false;
  std::unique_ptr<ConvertedText> converted(new (std::nothrow) ConvertedText);
  if (converted != nullptr) converted->buffer = MapLargeMemory(source.size);
  if (converted == nullptr || converted->buffer == nullptr) {
    short_of_memory = true;
    return nullptr;
  }
  Outcome outcome = ConvertPieces(source, false, *converted);
  // œ by the viewer's font only when no other character would change its look by that font.
  if (outcome.valid && outcome.small_oe && outcome.redrawn) outcome = ConvertPieces(source, true, *converted);
  short_of_memory = outcome.short_of_memory;
  return outcome.valid ? std::move(converted) : nullptr;
}

std::unique_ptr<ConvertedText> ConvertUtf8Text(std::string_view raw) {
  // A plain ASCII text is left as it is without writing a byte of it.
  if (AsciiLength(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()) == raw.size()) return nullptr;
  bool short_of_memory = false;
  return ConvertUtf8Text(Utf8Source{raw.size(), [raw](size_t position, size_t count, char* to) {
                                      std::memcpy(to, raw.data() + position, count);
                                      return true;
                                    }},
                         short_of_memory);
}
