// The kernels of the UTF-8 reader: strict decoding, and the counting and converting of a run of
// bytes into code page 850, one character at a time or, where the host has AVX-512 with its
// byte permutes and compressions, 64 bytes of ASCII and of the two-byte characters of Latin-1
// (the French letters, « and ») at once. utf8_text.cpp builds the count of a whole text and its
// reader on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace utf8_kernels {

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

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

#if !defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Where there is no SSE2, eight bytes at a time in a word: bit 7 of each byte that is not
// ASCII, and the index of the first such byte (the word's lowest one).
inline uint64_t HighBits(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word & 0x8080808080808080ull;
}
inline size_t FirstHighByte(uint64_t high) { return static_cast<size_t>(__builtin_ctzll(high)) / 8; }
#endif

// The length of the run of ASCII bytes at the start of the text.
inline size_t AsciiLength(const uint8_t* raw, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i))));
    if (mask != 0) return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= n; i += 8) {
    if (const uint64_t high = HighBits(raw + i)) return i + FirstHighByte(high);
  }
#endif
  while (i < n && raw[i] < 0x80) ++i;
  return i;
}

inline bool IsByteOrderMark(const uint8_t* raw, size_t n) { return n >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF; }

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

// Fills the code point tables; called once before any thread counts or converts.
void PrepareTables();

// Counts raw[i, n); where it stopped, and why in `stop`.
size_t CountSome(const uint8_t* raw, size_t i, size_t n, bool text_ends, Tally& tally, Stop& stop);
// Converts raw[i, n) into out[o, room); where it stopped, and why in `stop`.
size_t ConvertSome(const uint8_t* raw, size_t i, size_t n, bool text_ends, uint8_t* out, size_t room, size_t& o,
                   Stop& stop);

}  // namespace utf8_kernels
