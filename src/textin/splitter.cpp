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

// The current block's bytes from `index`, at most `room` of them: where they lie (an address
// whose offset is below 16, so that no word of them crosses the end of its segment) and how many
// there are.
struct BlockBytes {
  FarAddress from;
  uint16_t offset;
  int count;
};
BlockBytes BytesFrom(uint16_t index, int room) {
  const uint32_t start = (ReadBuffer & 0xFFFFu) + index;
  const int count = BlockLength - index;
  return {MakeFarAddress(static_cast<uint16_t>((ReadBuffer >> 16) + (start >> 4)), 0),
          static_cast<uint16_t>(start & 15u), count < room ? count : room};
}

// The index of the first (lowest) or the last marked byte of a word of marks that is not zero
// (little-endian: the first byte of the word is its lowest). Counted in 32-bit halves, which
// every processor the program runs on counts in one instruction.
inline int FirstMarkedByte(uint64_t marks) {
  const uint32_t low = static_cast<uint32_t>(marks);
  return low != 0 ? __builtin_ctz(low) / 8 : 4 + __builtin_ctz(static_cast<uint32_t>(marks >> 32)) / 8;
}
inline int LastMarkedByte(uint64_t marks) {
  const uint32_t high = static_cast<uint32_t>(marks >> 32);
  return high != 0 ? 7 - __builtin_clz(high) / 8 : 3 - __builtin_clz(static_cast<uint32_t>(marks)) / 8;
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
      const int at = k + FirstMarkedByte(marks);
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

// The high bit of each byte of the word that equals `code`, with no false mark: a byte's low
// seven bits plus 7Fh carry into bit 7 unless they are all zero.
inline uint64_t EqualBytes(uint64_t word, uint8_t code) {
  const uint64_t v = word ^ (kOnes * code);
  return ~(((v & ~kHighBits) + ~kHighBits) | v) & kHighBits;
}
inline uint64_t BlankBytes(uint64_t word) {
  return EqualBytes(word, 0x00) | EqualBytes(word, kBlank) | EqualBytes(word, 0xFF);
}

// The index (0 to 19) of the right-most blank character among the 20 bytes at `offset`, or -1.
int LastBlankOfTwenty(FarAddress from, uint16_t offset) {
  if (const uint64_t marks = BlankBytes(FarPeekQword(from, static_cast<uint16_t>(offset + 12))))
    return 12 + LastMarkedByte(marks);
  // Bytes 8 to 15, of which 12 to 15 hold no blank.
  if (const uint64_t marks = BlankBytes(FarPeekQword(from, static_cast<uint16_t>(offset + 8))))
    return 8 + LastMarkedByte(marks);
  if (const uint64_t marks = BlankBytes(FarPeekQword(from, offset))) return LastMarkedByte(marks);
  return -1;
}

// Whether one of the bytes, or of the first `count` of the block's bytes, is `code` or above.
bool HoldsCodeFrom(const uint8_t* bytes, int count, uint8_t code) {
  for (int k = 0; k < count; ++k)
    if (bytes[k] >= code) return true;
  return false;
}
bool BlockHoldsCodeFrom(const BlockBytes& bytes, int count, uint8_t code) {
  for (int k = 0; k < count; ++k)
    if (FarPeek(bytes.from, static_cast<uint16_t>(bytes.offset + k)) >= code) return true;
  return false;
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
      const BlockBytes ahead = BytesFrom(ReadIndex, kLineWidth - col);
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

void CountLines(LineTally& tally, uint8_t stop_code) {
  // The next line begins with CarryOver: one that holds a stop code leaves the line to NextLine.
  if (EndOfData || (stop_code != 0 && HoldsCodeFrom(CarryOver.text, CarryOver.length, stop_code))) return;
  // A line is its first columns (CarryOver at the start, the mark alone behind a wrap) and then
  // its own bytes in the block, from `start`; `taken` is where NextLine would leave ReadIndex.
  int first_columns = CarryOver.length;
  uint16_t start = ReadIndex;
  uint16_t taken = ReadIndex;
  bool wrapped = false;  // whether the last line counted carries bytes into the next
  uint32_t lines = 0;
  uint16_t widest = tally.widest;
  // A byte is the stop code (80h or above) or higher when its bit 7 is set and its low seven bits
  // plus 100h - the code carry into bit 7; adding nothing marks no byte.
  const uint64_t stop_step = stop_code != 0 ? kOnes * (0x100u - stop_code) : 0;
  // The room a line may take, the word read past it and the CR's dropped byte stay inside the
  // block, so that no block is read meanwhile.
  while (BlockLength - start >= kLineWidth + 9) {
    const BlockBytes own = BytesFrom(start, kLineWidth);
    const int room = kLineWidth - first_columns;
    int end = room;  // the first tab, LF or CR, or the room when none lies inside it
    uint64_t high = 0;
    for (int k = 0; k < room; k += 8) {
      const uint64_t word = FarPeekQword(own.from, static_cast<uint16_t>(own.offset + k));
      // Bit 7 of each byte of the stop code or above (of none without a stop code), and of each
      // byte below 0Eh with perhaps false marks behind it: one test passes over both.
      const uint64_t codes = ((word & ~kHighBits) + stop_step) & word;
      const uint64_t controls = (word - kOnes * (kCarriageReturn + 1)) & ~word;
      if (((codes | controls) & kHighBits) == 0) continue;
      high |= codes & kHighBits;
      if ((controls & kHighBits) == 0) continue;
      if (const uint64_t marks = AttentionBytes(word)) {
        end = k + FirstMarkedByte(marks);
        break;
      }
    }
    int length, shown;  // the line's columns, and how many of them are its own bytes
    uint16_t next_taken;
    if (end < room) {
      const uint8_t byte = FarPeek(own.from, static_cast<uint16_t>(own.offset + end));
      if (byte == kTab) break;
      length = first_columns + end;
      shown = end;
      next_taken = static_cast<uint16_t>(start + end + 1 + (byte == kCarriageReturn));
    } else {
      // The wrap after the right-most blank character of columns 61 to 80.
      const int blank = LastBlankOfTwenty(own.from, static_cast<uint16_t>(own.offset + kLastUnsearchedColumn - first_columns));
      length = blank < 0 ? kLineWidth : kLastUnsearchedColumn + blank + 1;
      shown = length - first_columns;
      next_taken = static_cast<uint16_t>(start + room);
    }
    // A word marked a code: whether it lies among the line's own bytes or only past them.
    if (high != 0 && BlockHoldsCodeFrom(own, shown, stop_code)) break;
    ++lines;
    if (length > widest) widest = static_cast<uint16_t>(length);
    wrapped = end >= room;
    taken = next_taken;
    start = wrapped ? static_cast<uint16_t>(taken - (kLineWidth - length)) : taken;
    first_columns = wrapped ? 1 : 0;
  }
  if (lines == 0) return;
  tally.lines += lines;
  tally.widest = widest;
  ReadIndex = taken;
  CarryOver.length = 0;
  if (wrapped) {
    const BlockBytes carried = BytesFrom(start, taken - start);
    CarryOver.text[0] = ContinuationMark;
    for (int k = 0; k < carried.count; ++k)
      CarryOver.text[1 + k] = FarPeek(carried.from, static_cast<uint16_t>(carried.offset + k));
    CarryOver.length = static_cast<uint8_t>(1 + carried.count);
  }
}
