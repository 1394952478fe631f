// The buffered reader over real files of the virtual PC's drive C:.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/fatal_error.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "screen_text.h"
#include "temp_drive.h"
#include "textin/reader.h"

namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// What one pass handed out: the bytes up to EndOfData, the block lengths seen, and whether the
// calls after the end gave 0.
struct Pass {
  std::string bytes;
  std::vector<int> blocks;
  bool zero_after_end = true;
};

Pass ReadPass() {
  Pass pass;
  if (!EndOfData) pass.blocks.push_back(BlockLength);
  while (!EndOfData) {
    pass.bytes += static_cast<char>(NextByte());
    if (!EndOfData && ReadIndex == 0) pass.blocks.push_back(BlockLength);
    if (pass.bytes.size() > 50'000'000) break;  // a reader that never ends
  }
  for (int i = 0; i < 3; ++i) pass.zero_after_end &= NextByte() == 0;
  return pass;
}

struct ReaderRun {
  HeadlessRun run;
  int32_t buffer_size = 0;
  Pass first, second;
  uint32_t heap_before = 0, heap_after_free = 0;
};

// Opens `bytes` as TEXTE.TXT, reads it, rewinds, reads it again and frees the buffer.
ReaderRun ReadFile(const std::string& bytes, uint32_t heap_bytes, int32_t limit) {
  TempDir dir;
  dir.Write("TEXTE.TXT", bytes);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.heap_bytes = heap_bytes;
  ReaderRun result;
  result.run = RunOnMachine(settings, [&] {
    OpenExisting(TextFile, MakeText("TEXTE.TXT"), 1);
    CheckIo();
    result.heap_before = FreeHeapTotal();
    OpenReader(limit);
    result.buffer_size = BufferSize;
    result.first = ReadPass();
    RewindReader();
    result.second = ReadPass();
    FreeReader();
    result.heap_after_free = FreeHeapTotal();
  });
  return result;
}

TEST(Reader, HandsOutEachByteOnceAndSetsEndWithTheLast) {
  const struct {
    const char* name;
    std::string bytes;
    uint32_t heap;
    int32_t limit;
    int32_t buffer_size;
    std::vector<int> blocks;
  } cases[] = {
      {"a short file in one block", "abc\r\n", 400 * 1024, -1, 5, {5}},
      {"100,000 bytes", Pattern(100'000), 400 * 1024, -1, 65535, {65535, 34465}},
      {"twice the buffer", Pattern(600), 300, -1, 300, {300, 300}},
      {"buffer sized by the heap", Pattern(1000), 256, -1, 256, {256, 256, 256, 232}},
      {"a limit inside the file", Pattern(1000), 300, 700, 300, {300, 300, 100}},
      {"a limit at a block end", Pattern(1000), 300, 600, 300, {300, 300}},
      {"a limit of 0", Pattern(10), 400 * 1024, 0, 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRun r = ReadFile(c.bytes, c.heap, c.limit);
    ASSERT_EQ(r.run.outcome.exit_code, 0) << r.run.outcome.internal_error << ScreenDump(r.run.final_screen);
    const std::string expected = c.bytes.substr(0, c.limit < 0 ? c.bytes.size() : static_cast<size_t>(c.limit));
    EXPECT_EQ(r.buffer_size, c.buffer_size);
    for (const Pass* pass : {&r.first, &r.second}) {
      EXPECT_TRUE(pass->bytes == expected) << pass->bytes.size() << " bytes of " << expected.size();
      EXPECT_EQ(pass->blocks, c.blocks);
      EXPECT_TRUE(pass->zero_after_end);
    }
    EXPECT_EQ(r.heap_after_free, r.heap_before);
  }
}

TEST(Reader, TooLittleFreeHeapEndsWithTheMissingBytes) {
  TempDir dir;
  dir.Write("TEXTE.TXT", "abc");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.heap_bytes = 100;
  HeadlessRun run = RunOnMachine(settings, [] {
    InitFatalError();
    OpenExisting(TextFile, MakeText("TEXTE.TXT"), 1);
    CheckIo();
    OpenReader(-1);
  });
  EXPECT_EQ(run.outcome.exit_code, 1);
  EXPECT_EQ(RowTrimmed(run.final_screen, 0), "Erreur lors de l'allouage du tampon de lecture dans le fichier :");
  EXPECT_EQ(RowTrimmed(run.final_screen, 1), "└> Mémoire libre insuffisante.");
  EXPECT_EQ(RowTrimmed(run.final_screen, 2), "(manque:156 octets)");
}

}  // namespace
