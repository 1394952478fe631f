// UTF-8 texts as the code page 850 texts they mean: the virtual PC's DOS layer presents a text
// file whose bytes are valid UTF-8 this way, as a network drive that translates code pages
// would, so that the program (which reads code page 850) shows it as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A converted text: its bytes in a few pieces of one buffer, as the threads that converted it
// left them.
struct ConvertedText {
  struct Piece {
    size_t at, length;
  };
  static constexpr size_t kMostPieces = 8;
  std::shared_ptr<uint8_t> buffer;
  Piece pieces[kMostPieces] = {};
  size_t piece_count = 0;
  size_t size = 0;

  // Copies `count` bytes from `offset` of the text (both within it) to `to`.
  void CopyOut(size_t offset, uint8_t* to, size_t count) const;
  std::string Bytes() const;
};

// The code page 850 text of `raw` when it is valid UTF-8 and holds a character beyond ASCII (a
// byte-order mark counts); null for any other text, which is then shown as its bytes are. Each
// character code page 850 holds becomes its code; the common typographic characters take their
// plain forms (’ ‘ ′ as ', “ ” „ as ", ‐ ‑ – — − as -, … as ..., € as EUR, the no-break spaces
// U+00A0 and U+202F as FFh); Œ becomes OE, and œ becomes 9Ch, which the viewer's font shows as œ,
// unless a character whose code that font redraws (£ ½ ╗ ╔ Ó Ô þ Þ Ú Û ¯ ¶ ¨ ¹) is in the text
// too, when it becomes oe; any other character becomes ?. A byte-order mark at the start is
// dropped. A long text is converted in pieces side by side.
std::unique_ptr<ConvertedText> ConvertUtf8Text(std::string_view raw);

// Where a text too large to hold twice is converted from: `size` bytes, any range of which
// `read` copies (false when the bytes are no longer there). Called from several threads at once.
struct Utf8Source {
  size_t size;
  std::function<bool(size_t position, size_t count, char* to)> read;
};
// The same conversion, for a text known to hold a byte beyond ASCII. Null with
// `short_of_memory` set when the host had not the memory to convert it.
std::unique_ptr<ConvertedText> ConvertUtf8Text(const Utf8Source& source, bool& short_of_memory);

// What a look at a text's bytes, piece by piece, tells before it is read whole.
enum class Utf8Look { kNotUtf8, kAsciiSoFar, kUtf8SoFar };

// Looks at a piece of a text's bytes, from the text's start or from where the last look's whole
// characters ended. Gives the verdict and, in `seen`, how far the bytes were whole characters: a
// character cut by the end of `bytes` is looked at again with the bytes that follow it, unless
// `text_ends`.
Utf8Look LookAtUtf8(std::string_view bytes, bool text_ends, size_t& seen);
