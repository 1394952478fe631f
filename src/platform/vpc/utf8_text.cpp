// UTF-8 texts in code page 850. Written here rather than over iconv: the mapping has rules of
// its own (œ by the viewer's font or as oe, the plain forms of the typographic characters), the
// text must be strictly valid UTF-8 as a whole before any of it is read, and the counting pass
// and the reads must keep pace with the program's own reading of a 20,000,000-byte text, which
// a table and an ASCII stride of eight bytes do and the C library's converter does not.
#include "utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <new>

#include "code_page_850.h"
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
// filled at its first use, on the thread that counts before any helper starts.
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

constexpr uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes of a text as one word, in the host's byte order.
inline uint64_t WordAt(const uint8_t* raw) {
  uint64_t word;
  std::memcpy(&word, raw, 8);
  return word;
}

// How many of a word's bytes, in the text's order, come before its first byte beyond ASCII;
// `high` is the word's high bits, not all clear.
inline size_t AsciiBefore(uint64_t high) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<size_t>(__builtin_clzll(high)) >> 3;
#else
  return static_cast<size_t>(__builtin_ctzll(high)) >> 3;
#endif
}

// The length of the run of ASCII bytes at the start of raw[0..n): eight bytes at a time.
size_t AsciiLength(const uint8_t* raw, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t high = WordAt(raw + i) & kHighBits) return i + AsciiBefore(high);
  while (i < n && raw[i] < 0x80) ++i;
  return i;
}

// The table entry of the character of 2 to 4 bytes at raw[i] (raw[i] not ASCII), and its
// length in `length`, 0 when the bytes are not UTF-8.
inline uint16_t EntryAt(const uint8_t* raw, size_t i, size_t n, const uint16_t* mapping, size_t& length) {
  char32_t c = 0;
  length = DecodeStrict(raw, i, n, c);
  return c < 0x10000 ? mapping[c] : uint16_t{'?'};
}

// The length of the code page 850 form of a table entry, œ counted as one byte.
inline size_t FormLength(uint16_t entry) {
  if ((entry & kSpecial) == 0) return 1;
  switch (entry & 0xFF) {
    case kEllipsis:
    case kEuro: return 3;
    case kCapitalOe: return 2;
    default: return 1;  // kSmallOe
  }
}

// Writes the code page 850 form of a table entry at `out`: 1 to 3 bytes; how many.
inline size_t PutForm(uint16_t entry, bool oe_as_letters, uint8_t* out) {
  if ((entry & kSpecial) == 0) {
    out[0] = static_cast<uint8_t>(entry);
    return 1;
  }
  auto put = [out](const char* form, size_t length) {
    std::memcpy(out, form, length);
    return length;
  };
  switch (entry & 0xFF) {
    case kEllipsis: return put("...", 3);
    case kEuro: return put("EUR", 3);
    case kCapitalOe: return put("OE", 2);
    default:  // kSmallOe
      if (oe_as_letters) return put("oe", 2);
      out[0] = kOeCode;
      return 1;
  }
}

bool IsByteOrderMark(const uint8_t* raw, size_t n) { return n >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF; }

// True when the bytes at `raw` (at least two) are a character of two bytes that becomes one
// code, as the French letters do: its table entry in `entry`.
inline bool IsOneCodeLetter(const uint8_t* raw, const uint16_t* mapping, uint16_t& entry) {
  if (raw[0] < 0xC2 || raw[0] > 0xDF || !IsContinuation(raw[1])) return false;
  entry = mapping[(raw[0] & 0x1F) << 6 | (raw[1] & 0x3F)];
  return (entry & kSpecial) == 0;
}

// What counting a part of a text found.
struct Tally {
  bool valid = true;
  bool redrawn = false;  // a character whose code the viewer's font redraws
  size_t output = 0;     // bytes of the code page 850 form, each œ as one
  size_t oe = 0;         // œ characters
};

// Counts the characters of raw[i..n); where it stopped: at `n`, at a character cut by the end
// of the bytes unless `text_ends` (to be counted again with the bytes that follow it), or at
// bytes that are not UTF-8 (`valid` cleared).
size_t CountSome(const uint8_t* raw, size_t i, size_t n, bool text_ends, const uint16_t* mapping, Tally& tally) {
  size_t output = tally.output, oe = tally.oe;
  bool redrawn = tally.redrawn;
  for (;;) {
    // Eight bytes at a time while more than eight are left (so that a letter beyond ASCII in a
    // word has its second byte there), and the French letters (two bytes, one code) at once.
    while (n - i > 8) {
      const uint64_t high = WordAt(raw + i) & kHighBits;
      if (high == 0) {
        i += 8;
        output += 8;
        continue;
      }
      const size_t ascii = AsciiBefore(high);
      i += ascii;
      output += ascii;
      uint16_t entry;
      if (!IsOneCodeLetter(raw + i, mapping, entry)) break;
      ++output;
      redrawn |= (entry & kRedrawn) != 0;
      i += 2;
    }
    const size_t ascii = AsciiLength(raw + i, n - i);
    i += ascii;
    output += ascii;
    if (i >= n) break;
    size_t length = 0;
    const uint16_t entry = EntryAt(raw, i, n, mapping, length);
    if (length == 0) {
      tally.valid = !text_ends && n - i < 4;  // perhaps a character cut by the end
      break;
    }
    output += FormLength(entry);
    oe += (entry & (kSpecial | 0xFF)) == (kSpecial | kSmallOe);
    redrawn |= (entry & kRedrawn) != 0;
    i += length;
  }
  tally.output = output;
  tally.oe = oe;
  tally.redrawn = redrawn;
  return i;
}

// What ConvertBlock gives for bytes that are no longer the text counted.
constexpr size_t kNotAsCounted = SIZE_MAX;

// Converts raw[0..n), whole characters, into out[0..room); the bytes written, or kNotAsCounted
// when the bytes are not whole UTF-8 characters or their form takes more than `room`.
size_t ConvertBlock(const uint8_t* raw, size_t n, const uint16_t* mapping, bool oe_as_letters, uint8_t* out,
                    size_t room) {
  size_t i = 0, o = 0;
  for (;;) {
    // As in CountSome; a word is stored whole, its bytes past the run written over next.
    while (n - i > 8 && room - o >= 8) {
      const uint64_t word = WordAt(raw + i);
      std::memcpy(out + o, &word, 8);
      const uint64_t high = word & kHighBits;
      if (high == 0) {
        i += 8;
        o += 8;
        continue;
      }
      const size_t ascii = AsciiBefore(high);
      i += ascii;
      o += ascii;
      uint16_t entry;
      if (!IsOneCodeLetter(raw + i, mapping, entry)) break;
      out[o++] = static_cast<uint8_t>(entry);
      i += 2;
    }
    if (i >= n) return o;
    uint8_t form[3];
    size_t length = 1, form_length = 1;
    if (raw[i] < 0x80) {
      form[0] = raw[i];
    } else {
      const uint16_t entry = EntryAt(raw, i, n, mapping, length);
      if (length == 0) return kNotAsCounted;
      form_length = PutForm(entry, oe_as_letters, form);
    }
    if (room - o < form_length) return kNotAsCounted;
    std::memcpy(out + o, form, form_length);
    o += form_length;
    i += length;
  }
}

// The bytes a counting thread reads at a time into a buffer of its own; a checkpoint is kept
// at the start of each.
constexpr size_t kSliceBytes = 128u << 10;

// A checkpoint as a piece's count found it: within the piece, and with the œ before it.
struct Mark {
  size_t source, output, oe;
};

// The most checkpoints a piece of `bytes` keeps: each slice but the last counts at least
// kSliceBytes - 3 bytes.
size_t MostMarks(size_t bytes) { return bytes / (kSliceBytes - 3) + 2; }

// One pass over the piece [begin, end) of the text, a slice at a time into `slice`, the
// thread's own buffer of kSliceBytes; a character cut by a slice's end starts the next slice. A
// piece starts at a character's first byte; the byte-order mark is the text's first piece's.
Tally CountPiece(const Utf8Source& source, const uint16_t* mapping, size_t begin, size_t end, uint8_t* slice,
                 Mark* marks, size_t& mark_count) {
  Tally tally;
  mark_count = 0;
  for (size_t at = begin; at < end;) {
    const size_t n = std::min(kSliceBytes, end - at);
    if (source.read(at, n, reinterpret_cast<char*>(slice)) != n) {
      tally.valid = false;
      break;
    }
    const size_t first = at == 0 && IsByteOrderMark(slice, n) ? 3 : 0;
    if (mark_count < MostMarks(end - begin)) marks[mark_count++] = {at + first, tally.output, tally.oe};
    at += CountSome(slice, first, n, at + n == end, mapping, tally);
    if (!tally.valid) break;
  }
  return tally;
}

// Pieces of at least this many bytes are counted side by side.
constexpr size_t kPieceBytes = 2 << 20;
constexpr size_t kMostPieces = 8;

// The pieces of one count, taken in turn by the calling thread and the helpers that started:
// with none, the calling thread counts them all. Each thread takes its slice buffer from
// `slices`, allocated on the calling thread: a helper allocates nothing, so that the host's
// allocator keeps no arena of its own for it.
struct Counting {
  const Utf8Source& source;
  const uint16_t* mapping;
  size_t count;
  size_t starts[kMostPieces + 1];
  Tally tallies[kMostPieces];
  size_t first_marks[kMostPieces + 1];  // where each piece's checkpoints go in `marks`
  size_t mark_counts[kMostPieces];
  Mark* marks;
  uint8_t* slices;  // count buffers of kSliceBytes
  std::atomic<size_t> next{0};
  std::atomic<size_t> threads{0};

  static void CountSome(void* context) {
    Counting& c = *static_cast<Counting*>(context);
    uint8_t* const slice = c.slices + c.threads.fetch_add(1, std::memory_order_relaxed) * kSliceBytes;
    for (size_t k; (k = c.next.fetch_add(1, std::memory_order_relaxed)) < c.count;) {
      c.tallies[k] = CountPiece(c.source, c.mapping, c.starts[k], c.starts[k + 1], slice, c.marks + c.first_marks[k],
                                c.mark_counts[k]);
    }
  }
};

// The checkpoints' blocks a reader converts at a time, side by side, and the most threads that
// convert them, the caller's included: enough to keep ahead of the program's own pass.
constexpr size_t kBatchBlocks = 8;
constexpr size_t kMostReaderThreads = 4;

}  // namespace

// The conversion of a batch of blocks, taken in turn by the calling thread and the helpers that
// started; as in Counting, each thread's source buffer is allocated by the calling thread.
struct Utf8Reader::Batch {
  const Utf8Layout& layout;
  const Utf8Source& source;
  const uint16_t* mapping;
  size_t first, count;  // the blocks, by their first checkpoint
  uint8_t* out;         // block `first`'s form at out[0], each block's after the one before
  uint8_t* slices;      // a buffer of kSliceBytes for each thread
  bool done[kBatchBlocks] = {};
  std::atomic<size_t> next{0};
  std::atomic<size_t> threads{0};

  // The block that starts at checkpoint k: [source, source_end) of the text, [output,
  // output_end) of its form.
  void Bounds(size_t k, Utf8Checkpoint& from, Utf8Checkpoint& to) const {
    from = layout.checkpoints[k];
    to = k + 1 < layout.checkpoint_count ? layout.checkpoints[k + 1] : Utf8Checkpoint{layout.source_size, layout.size};
  }

  static void ConvertSome(void* context) {
    Batch& b = *static_cast<Batch*>(context);
    uint8_t* const slice = b.slices + b.threads.fetch_add(1, std::memory_order_relaxed) * kSliceBytes;
    const size_t base = b.layout.checkpoints[b.first].output;
    for (size_t k; (k = b.next.fetch_add(1, std::memory_order_relaxed)) < b.count;) {
      Utf8Checkpoint from, to;
      b.Bounds(b.first + k, from, to);
      const size_t n = to.source - from.source, room = to.output - from.output;
      b.done[k] = n <= kSliceBytes && b.source.read(from.source, n, reinterpret_cast<char*>(slice)) == n &&
                  ConvertBlock(slice, n, b.mapping, b.layout.oe_as_letters, b.out + (from.output - base), room) == room;
    }
  }
};

std::unique_ptr<Utf8Layout> CountUtf8Text(const Utf8Source& source, bool& short_of_memory) {
  short_of_memory = false;
  const size_t n = source.size;
  const size_t threads = std::min<size_t>(kMostPieces, HelperThreadsAvailable() + 1);
  Counting c{source, Mapping(), std::max<size_t>(1, std::min<size_t>(threads, n / kPieceBytes)), {}, {}, {}, {},
             nullptr, nullptr};
  // Each piece starts at the first byte of a character: past at most three continuation bytes.
  c.starts[0] = 0;
  for (size_t k = 1; k < c.count; ++k) {
    size_t at = n / c.count * k;
    uint8_t around[4] = {};
    const size_t looked = std::min<size_t>(4, n - at);
    if (source.read(at, looked, reinterpret_cast<char*>(around)) != looked) return nullptr;
    for (size_t step = 0; step < 3 && step < looked && IsContinuation(around[step]); ++step) ++at;
    c.starts[k] = at;
  }
  c.starts[c.count] = n;
  c.first_marks[0] = 0;
  for (size_t k = 0; k < c.count; ++k) c.first_marks[k + 1] = c.first_marks[k] + MostMarks(c.starts[k + 1] - c.starts[k]);
  // At most one thread for each piece, the calling one included.
  std::unique_ptr<uint8_t[]> slices(new (std::nothrow) uint8_t[c.count * kSliceBytes]);
  std::unique_ptr<Mark[]> marks(new (std::nothrow) Mark[c.first_marks[c.count]]);
  std::unique_ptr<Utf8Layout> layout(new (std::nothrow) Utf8Layout);
  if (slices == nullptr || marks == nullptr || layout == nullptr) {
    short_of_memory = true;
    return nullptr;
  }
  c.slices = slices.get();
  c.marks = marks.get();
  {
    HelperThreads helpers;
    helpers.Start(static_cast<unsigned>(c.count - 1), Counting::CountSome, &c);
    Counting::CountSome(&c);
  }

  Tally all;
  size_t checkpoints = 0;
  for (size_t k = 0; k < c.count; ++k) {
    all.valid &= c.tallies[k].valid;
    all.redrawn |= c.tallies[k].redrawn;
    all.output += c.tallies[k].output;
    all.oe += c.tallies[k].oe;
    checkpoints += c.mark_counts[k];
  }
  if (!all.valid || checkpoints == 0) return nullptr;
  // œ by the viewer's font only when no other character would change its look by that font.
  layout->source_size = n;
  layout->oe_as_letters = all.oe > 0 && all.redrawn;
  layout->size = all.output + (layout->oe_as_letters ? all.oe : 0);
  layout->checkpoints.reset(new (std::nothrow) Utf8Checkpoint[checkpoints]);
  if (layout->checkpoints == nullptr) {
    short_of_memory = true;
    return nullptr;
  }
  size_t output_before = 0, oe_before = 0;
  for (size_t k = 0; k < c.count; ++k) {
    for (size_t m = 0; m < c.mark_counts[k]; ++m) {
      const Mark& mark = c.marks[c.first_marks[k] + m];
      const size_t oe = layout->oe_as_letters ? oe_before + mark.oe : 0;
      layout->checkpoints[layout->checkpoint_count++] = {mark.source, output_before + mark.output + oe};
    }
    output_before += c.tallies[k].output;
    oe_before += c.tallies[k].oe;
  }
  return layout;
}

std::unique_ptr<Utf8Reader> Utf8Reader::Open(std::shared_ptr<const Utf8Layout> layout, Utf8Source source) {
  std::unique_ptr<Utf8Reader> reader(new (std::nothrow) Utf8Reader);
  if (reader == nullptr) return nullptr;
  reader->threads_ = std::min<size_t>(kMostReaderThreads, HelperThreadsAvailable() + 1);
  for (std::unique_ptr<uint8_t[]>& buffer : reader->buffers_) {
    buffer.reset(new (std::nothrow) uint8_t[std::min(kBatchBlocks * kSliceBytes, layout->size + 1)]);
    if (buffer == nullptr) return nullptr;
  }
  reader->slices_.reset(new (std::nothrow) uint8_t[reader->threads_ * kSliceBytes]);
  if (reader->slices_ == nullptr) return nullptr;
  reader->layout_ = std::move(layout);
  reader->source_ = std::move(source);
  return reader;
}

Utf8Reader::~Utf8Reader() { ahead_helpers_.Join(); }

// Converts the batch of blocks from the one that holds `offset` (within the text) on, as far as
// the bytes are still the text counted, and starts converting the next batch meanwhile. The
// batch converted ahead is finished first (by this thread too, when no helper took it); when
// it is not the one asked, the one asked is converted now.
void Utf8Reader::ConvertFrom(size_t offset) {
  const Utf8Layout& layout = *layout_;
  const Utf8Checkpoint* first = layout.checkpoints.get();
  const size_t block = static_cast<size_t>(
      std::upper_bound(first, first + layout.checkpoint_count, offset,
                       [](size_t at, const Utf8Checkpoint& c) { return at < c.output; }) - first - 1);
  std::unique_ptr<Batch> batch = std::move(ahead_);
  if (batch != nullptr) {
    Batch::ConvertSome(batch.get());
    ahead_helpers_.Join();
    if (batch->first == block) {
      current_ = 1 - current_;
    } else {
      batch.reset();
    }
  }
  if (batch == nullptr) {
    batch.reset(new (std::nothrow) Batch{layout, source_, Mapping(), block,
                                         std::min(kBatchBlocks, layout.checkpoint_count - block),
                                         buffers_[current_].get(), slices_.get()});
    if (batch == nullptr) {
      converted_length_ = 0;
      return;
    }
    HelperThreads helpers;
    helpers.Start(static_cast<unsigned>(std::min(threads_, batch->count) - 1), Batch::ConvertSome, batch.get());
    Batch::ConvertSome(batch.get());
  }
  converted_at_ = first[block].output;
  converted_length_ = 0;
  bool whole = true;
  for (size_t k = 0; k < batch->count && (whole = batch->done[k]); ++k) {
    Utf8Checkpoint from, to;
    batch->Bounds(block + k, from, to);
    converted_length_ = to.output - converted_at_;
  }
  // The next batch, into the other buffer, by helpers while the program reads this one.
  const size_t next = block + batch->count;
  if (!whole || next >= layout.checkpoint_count || threads_ < 2) return;
  ahead_.reset(new (std::nothrow) Batch{layout, source_, Mapping(), next,
                                        std::min(kBatchBlocks, layout.checkpoint_count - next),
                                        buffers_[1 - current_].get(), slices_.get()});
  if (ahead_ != nullptr)
    ahead_helpers_.Start(static_cast<unsigned>(std::min(threads_ - 1, ahead_->count)), Batch::ConvertSome, ahead_.get());
}

size_t Utf8Reader::Read(size_t offset, uint8_t* to, size_t count) {
  if (offset >= layout_->size) return 0;
  count = std::min(count, layout_->size - offset);
  size_t done = 0;
  while (done < count) {
    const size_t at = offset + done;
    if (at < converted_at_ || at >= converted_at_ + converted_length_) {
      ConvertFrom(at);
      if (at < converted_at_ || at >= converted_at_ + converted_length_) break;  // no longer as counted
    }
    const size_t n = std::min(count - done, converted_at_ + converted_length_ - at);
    std::memcpy(to + done, buffers_[current_].get() + (at - converted_at_), n);
    done += n;
  }
  return done;
}

std::optional<std::string> ConvertUtf8Text(std::string_view raw) {
  // A plain ASCII text is left as it is.
  if (AsciiLength(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()) == raw.size()) return std::nullopt;
  Utf8Source source{raw.size(), [raw](size_t position, size_t count, char* to) {
                      std::memcpy(to, raw.data() + position, count);
                      return count;
                    }};
  bool short_of_memory = false;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(source, short_of_memory);
  if (layout == nullptr) return std::nullopt;
  std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, source);
  std::string converted(layout->size, '\0');
  if (reader == nullptr || reader->Read(0, reinterpret_cast<uint8_t*>(converted.data()), converted.size()) != layout->size)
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
