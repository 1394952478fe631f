// The buffered reader: blocks of up to 65,535 bytes of the text file in one heap buffer, handed
// out byte by byte, with the end-of-data flag and a rewind to the start.
#include "textin/reader.h"

#include "files/fatal_error.h"

DosFile TextFile MODULE_STATE;
FarAddress ReadBuffer MODULE_STATE;
int32_t BufferSize MODULE_STATE;
uint16_t BlockLength MODULE_STATE;
uint16_t ReadIndex MODULE_STATE;
int32_t ReadLimit MODULE_STATE;
bool EndOfData MODULE_STATE;

namespace {

constexpr uint32_t kLeastBuffer = 256;
constexpr int32_t kLargestBlock = 65535;

}  // namespace

void InitReader() {}

void OpenReader(int32_t limit) {
  uint32_t free_heap = FreeHeapTotal();
  if (free_heap < kLeastBuffer) {
    CountedString details = MakeText("manque:");
    AppendDecimal(details, static_cast<int32_t>(kLeastBuffer - free_heap));
    AppendText(details, MakeText(" octets"));
    FatalError(MakeText("l'allouage du tampon de lecture dans le fichier"), MakeText("Mémoire libre insuffisante"),
               details);
  }
  // The smallest of free heap, file size and 65,535.
  int32_t file_length = FileLength(TextFile);
  int64_t size = free_heap;
  if (file_length < size) size = file_length;
  if (size > kLargestBlock) size = kLargestBlock;
  BufferSize = static_cast<int32_t>(size);
  ReadBuffer = AllocateBlock(static_cast<uint16_t>(BufferSize));
  ReadLimit = limit < 0 ? file_length : limit;
  EndOfData = false;
  ReadNextBlock();
}

void ReadNextBlock() {
  int32_t position = FilePosition(TextFile);
  int32_t count = position + BufferSize > ReadLimit ? ReadLimit - position : BufferSize;
  if (count == 0) {  // no byte left before ReadLimit
    EndOfData = true;
    return;
  }
  ReadBlock(TextFile, ReadBuffer, static_cast<uint16_t>(count));
  BlockLength = static_cast<uint16_t>(count);
  ReadIndex = 0;
}

void RewindReader() {
  const CountedString name = TextFile.name;
  OpenExisting(TextFile, name, 1);
  CheckIo();
  EndOfData = false;
  ReadNextBlock();
}

void FreeReader() { ReleaseBlock(ReadBuffer, static_cast<uint16_t>(BufferSize)); }
