// UTF-8 texts as the code page 850 texts they mean: the virtual PC's DOS layer presents a text
// file whose bytes are valid UTF-8 this way, as a network drive that translates code pages
// would, so that the program (which reads code page 850) shows it as written.
//
// The text is counted once, whole, which tells its code page 850 size; its bytes are then
// converted as the program reads them, from the file, so that no converted copy is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where a text is read from: `size` bytes, any range of which `read` copies (false when the
// bytes are no longer there). Called from several threads at once while a text is counted.
struct Utf8Source {
  size_t size;
  std::function<bool(size_t position, size_t count, char* to)> read;
};

// What counting a UTF-8 text found: the size of its code page 850 form.
struct Utf8Layout {
  size_t source_size = 0;
  size_t size = 0;
};

// Counts a text known to hold a byte beyond ASCII, in pieces side by side. Null when it is not
// valid UTF-8 as a whole or cannot be read whole; null with `short_of_memory` set when the host
// had not the memory to count it. Each character code page 850 holds becomes its code, but for
// the fourteen at the codes the program takes for Windows letters, which take plain forms (£ as
// GBP, ½ as 1/2, þ and Þ as th and TH, Ó Ô as O, Ú Û as U, ¯ as -, ¨ as ", ¹ as 1, ¶ as 14h,
// ╔ ╗ as ┌ ┐); the common typographic characters take their plain forms (’ ‘ ′ as ', “ ” „ as ",
// ‐ ‑ – — − as -, … as ..., € as EUR, the no-break spaces U+00A0 and U+202F as FFh); Œ becomes
// OE, and œ becomes 9Ch, which the viewer's font shows as œ; any other character becomes ?. A
// byte-order mark at the start is dropped.
std::unique_ptr<Utf8Layout> CountUtf8Text(const Utf8Source& source, bool& short_of_memory);

// The code page 850 form of a counted text, read from its start and converted as it is read,
// from a buffer of the source's bytes that moves along the text. Where the host has cores to
// spare beside the program's own and those that populate its memory, a helper thread converts
// a few blocks ahead of the reads; elsewhere the reads convert on the calling thread.
class Utf8Reader {
 public:
  // Null when the host had not the memory for the reader's buffer.
  static std::unique_ptr<Utf8Reader> Open(std::shared_ptr<const Utf8Layout> layout, Utf8Source source);
  ~Utf8Reader();
  Utf8Reader(const Utf8Reader&) = delete;
  Utf8Reader& operator=(const Utf8Reader&) = delete;

  // Converts the next `count` bytes of the form (at most those left) to `to`; how many. Fewer,
  // and none from then on, once the source is no longer the text counted (cut short, or no
  // longer UTF-8 there).
  size_t Read(uint8_t* to, size_t count);
  size_t position() const { return output_at_; }
  const Utf8Layout& layout() const { return *layout_; }

 private:
  struct Ahead;
  Utf8Reader() = default;
  // The conversion itself, from where it got to: the bytes it wrote to `to`.
  size_t ConvertNext(uint8_t* to, size_t count);
  // Moves the bytes not yet converted to the buffer's start and reads more behind them.
  void Refill();
  void StartAhead();
  size_t ReadAhead(uint8_t* to, size_t count);
  static void ConvertAhead(void* reader);

  std::shared_ptr<const Utf8Layout> layout_;
  Utf8Source source_;
  std::unique_ptr<uint8_t[]> raw_;
  size_t raw_begin_ = 0, raw_end_ = 0;  // the bytes read and not yet converted
  size_t source_at_ = 0;                // the source's offset of raw_[raw_end_]
  size_t converted_at_ = 0;             // the form's bytes converted so far
  size_t output_at_ = 0;                // the form's bytes read so far
  // The rest of a character's form that the last conversion had no room for (2 or 3 bytes).
  uint8_t pending_[4] = {};
  size_t pending_begin_ = 0, pending_end_ = 0;
  bool broken_ = false;
  bool ahead_tried_ = false;
  std::unique_ptr<Ahead> ahead_;  // null: the reads convert
};

// The code page 850 text of `raw` when it is valid UTF-8 and holds a character beyond ASCII (a
// byte-order mark counts); nothing for any other text, which is then shown as its bytes are.
std::optional<std::string> ConvertUtf8Text(std::string_view raw);

// What a look at a text's bytes, piece by piece, tells before it is read whole.
enum class Utf8Look { kNotUtf8, kAsciiSoFar, kUtf8SoFar };

// Looks at a piece of a text's bytes, from the text's start or from where the last look's whole
// characters ended. Gives the verdict and, in `seen`, how far the bytes were whole characters: a
// character cut by the end of `bytes` is looked at again with the bytes that follow it, unless
// `text_ends`.
Utf8Look LookAtUtf8(std::string_view bytes, bool text_ends, size_t& seen);
