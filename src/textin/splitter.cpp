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

// The current block's bytes from ReadIndex at most `room` of them: where they lie (an address
// whose offset is below 16, so that no word of them crosses the end of its segment)
// and how many there are.
struct BlockBytes {
  FarAddress from;
  uint16_t offset;
  int count;
};
BlockBytes BytesAhead(int room) {
  const uint32_t start = (ReadBuffer & 0xFFFFu) + ReadIndex;
  const int count = BlockLength - ReadIndex;
  return {MakeFarAddress(static_cast<uint16_t>((ReadBuffer >> 16) + (start >> 4)), 0),
          static_cast<uint16_t>(start & 15u), count < room ? count : room};
}

// Copies the bytes to `to` a word at a time up to the first tab, LF or CR among them, and gives
// its index, or their count when none is. Up to 7 bytes past that are read and written too (the
// line's room holds them; what lies past the line's length is never looked at).
int CopyToAttentionByte(const BlockBytes& bytes, uint8_t* to) {
  for (int k = 0; k < bytes.count; k += 8) {
    const uint64_t word = FarPeekQword(bytes.from, static_cast<uint16_t>(bytes.offset + k));
    std::memcpy(to + k, &word, 8);
    if (!HasControlByte(word)) continue;
    if (const uint64_t marks = AttentionBytes(word)) {
      // Little-endian: the first byte of the word is its lowest. Counted in 32-bit halves,
      // which every processor the program runs on counts in one instruction.
      const uint32_t low = static_cast<uint32_t>(marks);
      const int at = k + (low != 0 ? __builtin_ctz(low) / 8 : 4 + __builtin_ctz(static_cast<uint32_t>(marks >> 32)) / 8);
      return at < bytes.count ? at : bytes.count;
    }
  }
  return bytes.count;
}

// Hands out `count` bytes as many calls of NextByte would: the call that reaches the block's end
// reads the next one, or sets EndOfData.
void TakeBytes(int count) {
  ReadIndex = static_cast<uint16_t>(ReadIndex + count);
  if (ReadIndex == BlockLength) ReadNextBlock();
}

}  // namespace

void NextLine() {
  // Column c of the line (from 1) is line[c - 1].
  uint8_t* const line = CurrentLine.text;
  int col = CarryOver.length;
  if (col != 0) std::memcpy(line, CarryOver.text, static_cast<size_t>(col));

  uint8_t end = 0;  // the LF or CR that ended the line, if one did
  if (EndOfData) {
    line[col++] = NextByte();  // no byte is left: the line ends with the 0 handed out
  } else {
    // The bytes up to the first tab, LF or CR, the line's last column or the block's end are
    // copied a word at a time.
    for (;;) {
      const BlockBytes ahead = BytesAhead(kLineWidth - col);
      const int ordinary = CopyToAttentionByte(ahead, line + col);
      if (ordinary == ahead.count) {
        TakeBytes(ordinary);
        col += ordinary;
        if (EndOfData || col >= kLineWidth) break;
        continue;  // the next block
      }
      const uint8_t byte = line[col + ordinary];
      col += ordinary + 1;
      if (byte != kTab) {
        end = byte;
        // A CR always starts a CR LF pair: its next byte is dropped, taken with it when the
        // block holds it.
        const bool pair = byte == kCarriageReturn && ReadIndex + ordinary + 1 < BlockLength;
        TakeBytes(ordinary + 1 + pair);
        if (byte == kCarriageReturn && !pair && !EndOfData) NextByte();
        break;
      }
      TakeBytes(ordinary + 1);
      // Blanks up to the next multiple of 8 (the next byte lands in column 9, 17, ...).
      line[col - 1] = kBlank;
      while (col % kTabStop != 0 && col < kLineWidth) line[col++] = kBlank;
      if (EndOfData || col >= kLineWidth) break;
    }
  }
  if (end != 0) --col;  // the line end is not part of the line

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
