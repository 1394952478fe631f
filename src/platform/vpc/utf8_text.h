// UTF-8 texts as the code page 850 texts they mean: the virtual PC's DOS layer presents a text
// file whose bytes are valid UTF-8 this way, as a network drive that translates code pages
// would, so that the program (which reads code page 850) shows it as written. One pass counts
// the converted text's size; the program's reads are then converted as they come, from the
// file itself, so that no converted copy is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host_threads.h"

// Where a text is read from: `size` bytes, of which `read` copies up to `count` from
// `position` and gives how many it copied (fewer when the text is shorter now). Called from
// several threads at once.
struct Utf8Source {
  size_t size;
  std::function<size_t(size_t position, size_t count, char* to)> read;
};

// A place in a UTF-8 text: a character's first byte and where its code page 850 form starts.
struct Utf8Checkpoint {
  size_t source, output;
};

// What the counting pass learnt of a UTF-8 text: its code page 850 size, how œ is written, and
// a checkpoint about every 128 KB of the text, from which any block of it converts alone.
struct Utf8Layout {
  size_t source_size = 0;
  size_t size = 0;
  bool oe_as_letters = false;
  size_t checkpoint_count = 0;  // at least 1: the text's start, past a byte-order mark
  std::unique_ptr<Utf8Checkpoint[]> checkpoints;  // in the order of the text
};

// The layout of the code page 850 form of a text known to hold a byte beyond ASCII, when it is
// valid UTF-8; null for any other text, or one that could not be read whole. Each character
// code page 850 holds becomes its code; the common typographic characters take their plain
// forms (’ ‘ ′ as ', “ ” „ as ", ‐ ‑ – — − as -, … as ..., € as EUR, the no-break spaces
// U+00A0 and U+202F as FFh); Œ becomes OE, and œ becomes 9Ch, which the viewer's font shows as
// œ, unless a character whose code that font redraws (£ ½ ╗ ╔ Ó Ô þ Þ Ú Û ¯ ¶ ¨ ¹) is in the
// text too, when it becomes oe; any other character becomes ?. A byte-order mark at the start
// is dropped. A long text is counted in pieces side by side. Null with `short_of_memory` set
// when the host had not the memory to count it.
std::unique_ptr<Utf8Layout> CountUtf8Text(const Utf8Source& source, bool& short_of_memory);

// The code page 850 form of a text as its layout tells, converted as it is read: a few blocks
// between checkpoints at a time, side by side, from the one that holds the offset read.
class Utf8Reader {
 public:
  // Null when the host has not the memory for the reader's buffers.
  static std::unique_ptr<Utf8Reader> Open(std::shared_ptr<const Utf8Layout> layout, Utf8Source source);

  // Copies up to `count` bytes of the converted text from `offset` to `to`; how many it copied.
  // Fewer than asked only at the text's end, or when the text is no longer what was counted
  // (cut short, or no longer UTF-8 there): the converted text up to that place.
  size_t Read(size_t offset, uint8_t* to, size_t count);

 ~Utf8Reader();

 private:
  struct Batch;
  Utf8Reader() = default;
  void ConvertFrom(size_t offset);

  std::shared_ptr<const Utf8Layout> layout_;
  Utf8Source source_;
  size_t threads_ = 1;  // the threads that convert a batch, the caller's included
  // Two buffers of a batch's form: the last batch converted, from converted_at_, in
  // buffers_[current_], and the next one, converted ahead into the other.
  std::unique_ptr<uint8_t[]> buffers_[2];
  size_t current_ = 0;
  size_t converted_at_ = 0, converted_length_ = 0;
  std::unique_ptr<uint8_t[]> slices_;  // a buffer of the text's bytes for each thread
  std::unique_ptr<Batch> ahead_;
  HelperThreads ahead_helpers_;
};

// The code page 850 form of `raw`, when it is valid UTF-8 and holds a character beyond ASCII
// (a byte-order mark counts), as CountUtf8Text and Utf8Reader give it; none for any other
// text, which is then shown as its bytes are.
std::optional<std::string> ConvertUtf8Text(std::string_view raw);

// What a look at a text's bytes, piece by piece, tells before it is read whole.
enum class Utf8Look { kNotUtf8, kAsciiSoFar, kUtf8SoFar };

// Looks at a piece of a text's bytes, from the text's start or from where the last look's whole
// characters ended. Gives the verdict and, in `seen`, how far the bytes were whole characters: a
// character cut by the end of `bytes` is looked at again with the bytes that follow it, unless
// `text_ends`.
Utf8Look LookAtUtf8(std::string_view bytes, bool text_ends, size_t& seen);
