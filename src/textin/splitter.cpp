// The line splitter: one display line per call, from the buffered reader's bytes.
#include "textin/splitter.h"

#include <cstring>

#include "platform/platform.h"
#include "screen/screen_layout.h"
#include "textin/reader.h"

CountedString CurrentLine MODULE_STATE;
CountedString CarryOver MODULE_STATE;

namespace {

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kBlank = 0x20;
constexpr int kLineWidth = kScreenColumns;  // a display line fills at most one screen row
constexpr int kLastUnsearchedColumn = 60;  // the break is searched in columns 61 to 80
constexpr int kTabStop = 8;

// Tab, LF and CR: the bytes that need more than a copy into the line.
bool NeedsAttention(uint8_t c) { return c <= kCarriageReturn && ((0x2600u >> c) & 1u) != 0; }

// Whether one of the eight bytes is a tab, LF or CR: a byte of the word XORed with the code is
// zero exactly when it is that code.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
inline uint64_t ZeroBytes(uint64_t v) { return (v - kOnes) & ~v & kHighBits; }
// The high bit of each byte that is a tab, LF or CR; the lowest one set marks the first such
// byte exactly (a higher one may be a false mark behind it).
inline uint64_t AttentionBytes(uint64_t word) {
  return ZeroBytes(word ^ (kOnes * kTab)) | ZeroBytes(word ^ (kOnes * kLineFeed)) |
         ZeroBytes(word ^ (kOnes * kCarriageReturn));
}
// Whether a byte of the word is below 0Eh, CR + 1: one test that passes over the ordinary
// words of a text, before the exact one above for a word it stops at.
inline bool HasControlByte(uint64_t word) { return ((word - kOnes * (kCarriageReturn + 1)) & ~word & kHighBits) != 0; }

// The fast path of the read loop: copies the ordinary bytes that follow straight from the
// reader's buffer into the columns after `col`, as NextByte would hand them out, and returns
// the new column. It stops before a byte that needs attention, before column 80 and before the
// last byte of the block, whose hand-out reads the next block; those go through NextByte.
int CopyOrdinaryBytes(uint8_t* line, int col) {
  if (EndOfData) return col;
  int count = BlockLength - ReadIndex - 1;
  if (count > kLineWidth - 1 - col) count = kLineWidth - 1 - col;
  const uint32_t start = (ReadBuffer & 0xFFFFu) + ReadIndex;
  if (count <= 0 || start + static_cast<uint32_t>(count) > 0x10000u) return col;
  // The bytes lie below the end of the buffer's segment, so one address with offset 0 reaches
  // them all by a plain count.
  const FarAddress from = MakeFarAddress(static_cast<uint16_t>((ReadBuffer >> 16) + (start >> 4)), 0);
  uint16_t offset = static_cast<uint16_t>(start & 15u);
  uint8_t* const first = line + col;
  uint8_t* out = first;
  uint8_t* const end = first + count;
  // Eight bytes at a time while none of them needs attention; the bytes copied behind the
  // first one that does are written over later.
  while (end - out >= 8) {
    FarCopy8ToNear(from, offset, out);
    uint64_t word;
    std::memcpy(&word, out, 8);
    if (HasControlByte(word)) {
      if (const uint64_t marks = AttentionBytes(word)) {
        // Little-endian: the first byte of the word is its lowest. Counted in 32-bit halves,
        // which every processor the program runs on counts in one instruction.
        const uint32_t low = static_cast<uint32_t>(marks);
        const int ordinary = low != 0 ? __builtin_ctz(low) / 8 : 4 + __builtin_ctz(static_cast<uint32_t>(marks >> 32)) / 8;
        out += ordinary;
        ReadIndex = static_cast<uint16_t>(ReadIndex + (out - first));
        return col + static_cast<int>(out - first);
      }
    }
    out += 8;
    offset = static_cast<uint16_t>(offset + 8);
  }
  while (out != end) {
    const uint8_t byte = FarPeek(from, offset);
    if (NeedsAttention(byte)) break;
    *out++ = byte;
    ++offset;
  }
  const int taken = static_cast<int>(out - first);
  ReadIndex = static_cast<uint16_t>(ReadIndex + taken);
  return col + taken;
}

}  // namespace

void NextLine() {
  // Column c of the line (from 1) is line[c - 1].
  uint8_t* const line = CurrentLine.text;
  int col = CarryOver.length;
  if (col != 0) std::memcpy(line, CarryOver.text, static_cast<size_t>(col));

  for (;;) {
    col = CopyOrdinaryBytes(line, col);
    ++col;
    const uint8_t byte = NextByte();
    line[col - 1] = byte;
    if (byte == kTab) {
      // Blanks up to the next multiple of 8 (the next byte lands in column 9, 17, ...).
      line[col - 1] = kBlank;
      while (col % kTabStop != 0 && col < kLineWidth) line[col++] = kBlank;
    }
    if (EndOfData || byte == kCarriageReturn || byte == kLineFeed || col >= kLineWidth) break;
  }

  if (line[col - 1] == kCarriageReturn) {
    --col;
    if (!EndOfData) NextByte();  // a CR always starts a CR LF pair: its next byte is dropped
  }
  if (col > 0 && line[col - 1] == kLineFeed) --col;

  if (col < kLineWidth || EndOfData) {
    // A complete line, or a full one that ends the data: kept whole, so that the text's last
    // characters stay in view.
    CarryOver.length = 0;
  } else {
    int brk = kLineWidth;
    while (!IsBlankCharacter(line[brk - 1]) && brk > kLastUnsearchedColumn) --brk;
    if (brk == kLastUnsearchedColumn) brk = kLineWidth;
    const int carried = kLineWidth - brk;
    CarryOver.text[0] = ContinuationMark;
    std::memcpy(CarryOver.text + 1, line + brk, static_cast<size_t>(carried));
    CarryOver.length = static_cast<uint8_t>(carried + 1);
    col = brk;
  }
  CurrentLine.length = static_cast<uint8_t>(col);
}
