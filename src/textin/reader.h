// The buffered reader: the open text file as a stream of bytes through one heap buffer.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern DosFile TextFile;
extern bool EndOfData;  // set by the call that hands out the last byte of the data

void InitReader();                 // nothing to set
void OpenReader(int32_t limit);    // negative: the whole file
void RewindReader();
uint8_t NextByte();                // 0 once the data is used up
void FreeReader();
