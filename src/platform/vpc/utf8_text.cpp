// UTF-8 texts in code page 850: the count of a whole text, in pieces side by side, and its
// reader, which converts as the program reads, a few blocks ahead on a helper thread where a
// core is spare. Written here rather than over iconv: the text must be strictly valid UTF-8 as
// a whole before any of it is read, the mapping has rules of its own, and the count and the
// reads must keep pace with the program's own reading of a 20,000,000-byte text, which a table
// and an ASCII stride do and the C library's converter does not. The kernels that count and
// convert a run of bytes are utf8_kernels'.
#include "utf8_text.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "host_threads.h"
#include "utf8_kernels.h"

namespace {

using utf8_kernels::AsciiLength;
using utf8_kernels::CountSome;
using utf8_kernels::ConvertSome;
using utf8_kernels::DecodeStrict;
using utf8_kernels::IsByteOrderMark;
using utf8_kernels::IsContinuation;
using utf8_kernels::Stop;
using utf8_kernels::Tally;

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
  utf8_kernels::PrepareTables();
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
