// The buffered reader: the open text file as a stream of bytes through one heap buffer.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern DosFile TextFile;     // opened read-only, record size 1, before OpenReader
extern FarAddress ReadBuffer;  // the heap block that holds the current block of the file
extern int32_t BufferSize;   // size of ReadBuffer, 1 to 65,535; also the size of a full block
extern uint16_t BlockLength; // bytes that the last block read put into ReadBuffer
extern uint16_t ReadIndex;   // index in ReadBuffer of the next byte to hand out
extern int32_t ReadLimit;    // file position at which the data ends
extern bool EndOfData;       // set by the call that hands out the last byte of the data

void InitReader();                 // nothing to set
void OpenReader(int32_t limit);    // negative: the whole file
void RewindReader();
void FreeReader();

// Reads the block behind the current one into ReadBuffer, or, when no byte is left before
// ReadLimit, only sets EndOfData.
void ReadNextBlock();

// The next byte of the data; 0 once the data is used up. The call that hands out the last byte
// of a block reads the next block (or sets EndOfData) before it returns. Inline: it runs for
// every byte of the text, twice per run.
inline uint8_t NextByte() {
  if (EndOfData) return 0;
  uint8_t byte = FarPeek(ReadBuffer, ReadIndex);
  if (++ReadIndex == BlockLength) ReadNextBlock();
  return byte;
}
