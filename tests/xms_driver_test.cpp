// The virtual PC's XMS driver, called directly: its error codes, the free-memory query over
// split free space, moves between blocks and conventional memory (the text screen included),
// handle numbering and the fault injection of the headless runs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine_run.h"
#include "platform/platform.h"
#include "screen_text.h"

namespace {

// The driver's answer to one call: the 16-bit registers and the whole of EAX and EDX.
struct Answer {
  uint16_t ax, bx, dx;
  uint32_t eax, edx;
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
};

Answer Call(uint8_t function, uint32_t edx = 0, const void* record = nullptr) {
  XmsRegisters r{static_cast<uint32_t>(function) << 8, 0, edx, record};
  XmsDriverCall(XmsControlFunction(), r);
  return {static_cast<uint16_t>(r.eax), static_cast<uint16_t>(r.ebx), static_cast<uint16_t>(r.edx), r.eax, r.edx};
}

// The move structure as the driver reads it: 16 little-endian bytes.
struct Record {
  uint8_t bytes[16];
};
Record MoveRecord(uint32_t length, uint16_t source_handle, uint32_t source_offset, uint16_t dest_handle,
                  uint32_t dest_offset) {
  Record r{};
  auto put = [&](int at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) r.bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, length, 4);
  put(4, source_handle, 2);
  put(6, source_offset, 4);
  put(10, dest_handle, 2);
  put(12, dest_offset, 4);
  return r;
}

Answer Move(uint32_t length, uint16_t source_handle, uint32_t source_offset, uint16_t dest_handle,
            uint32_t dest_offset) {
  Record r = MoveRecord(length, source_handle, source_offset, dest_handle, dest_offset);
  return Call(0x0B, 0, r.bytes);
}

MachineSettings WithKb(uint32_t total_kb) {
  MachineSettings settings;
  settings.xms_total_kb = total_kb;
  return settings;
}

}  // namespace

TEST(XmsDriver, RefusesBadCallsWithTheirErrorCodes) {
  // A 1 KB block with handle 1 is there for every case; conventional memory ends at 110000h.
  struct Case {
    const char* what;
    uint8_t function;
    uint16_t dx;
    Record record;
    uint8_t code;
  } cases[] = {
      {"a function the driver lacks", 0x05, 0, {}, 0x80},
      {"a block larger than the free memory", 0x09, 64, {}, 0xA0},
      {"freeing handle 0", 0x0A, 0, {}, 0xA2},
      {"freeing a handle never given", 0x0A, 7, {}, 0xA2},
      {"an odd length", 0x0B, 0, MoveRecord(3, 1, 0, 0, kVideoMemory), 0xA7},
      {"an unknown source handle", 0x0B, 0, MoveRecord(2, 9, 0, 0, kVideoMemory), 0xA3},
      {"a source offset past the block", 0x0B, 0, MoveRecord(2, 1, 1026, 0, kVideoMemory), 0xA4},
      {"a move running past the end of memory", 0x0B, 0, MoveRecord(0x40, 0, 0xFFFFFFF0u, 1, 0), 0xA7},
      {"an unknown destination handle", 0x0B, 0, MoveRecord(2, 0, kVideoMemory, 9, 0), 0xA5},
      {"a destination offset past the block", 0x0B, 0, MoveRecord(2, 0, kVideoMemory, 1, 2000), 0xA6},
      {"a move running past the block's end", 0x0B, 0, MoveRecord(4, 0, kVideoMemory, 1, 1022), 0xA7},
      {"a length that would wrap past 4 GB", 0x0B, 0, MoveRecord(0xFFFFFFF0u, 0, 0x00000100u, 0, kVideoMemory), 0xA7},
  };
  for (const Case& c : cases) {
    Answer answer{};
    HeadlessRun run = RunOnMachine(WithKb(32), [&] {
      ASSERT_EQ(Call(0x09, 1).dx, 1);
      answer = Call(c.function, c.dx, c.record.bytes);
    });
    EXPECT_EQ(run.outcome.internal_error, "") << c.what;
    EXPECT_EQ(answer.ax, 0) << c.what;
    EXPECT_EQ(answer.bl(), c.code) << c.what;
    EXPECT_EQ(run.xms_blocks_at_end, 1u) << c.what;
  }
}

TEST(XmsDriver, QueryGivesTheSumOfTheFreeGapsInDxAndTheLargestInAx) {
  Answer before{}, split{}, full{};
  RunOnMachine(WithKb(30), [&] {
    before = Call(0x08);
    uint16_t a = Call(0x09, 10).dx, b = Call(0x09, 10).dx, c = Call(0x09, 10).dx;
    full = Call(0x08);
    EXPECT_EQ(Call(0x09, 1).bl(), 0xA0);
    Call(0x0A, a);
    Call(0x0A, c);
    split = Call(0x08);
    EXPECT_EQ(Call(0x09, 11).bl(), 0xA0);  // 20 KB free, but no gap of 11
    EXPECT_NE(b, 0);
  });
  EXPECT_EQ(before.dx, 30);
  EXPECT_EQ(before.ax, 30);
  EXPECT_EQ(before.bl(), 0);
  EXPECT_EQ(split.dx, 20);
  EXPECT_EQ(split.ax, 10);
  EXPECT_EQ(split.bl(), 0);
  EXPECT_EQ(full.dx, 0);
  EXPECT_EQ(full.bl(), 0xA0);
}

TEST(XmsDriver, MovesBetweenConventionalMemoryBlocksAndTheTextScreen) {
  HeadlessRun run = RunOnMachine(WithKb(64), [] {
    uint8_t* buffer = ReserveDataBuffer(8);
    std::memcpy(buffer, "A\x1E" "B\x1E" "C\x4F" "D\x4F", 8);
    uint16_t handle = Call(0x09, 4).dx;
    // Into the block at offset 1000, back out to the screen's top-left cell and to row 1 by
    // another spelling of the same address (B80Ah:0000h is B800h:00A0h).
    EXPECT_EQ(Move(8, 0, RealAddressOf(buffer), handle, 1000).ax, 1);
    EXPECT_EQ(Move(8, handle, 1000, 0, kVideoMemory).ax, 1);
    EXPECT_EQ(Move(4, handle, 1004, 0, MakeFarAddress(0xB80A, 0)).ax, 1);
    // A zero-length move is valid; overlapping moves inside one block copy as if buffered.
    EXPECT_EQ(Move(0, handle, 4096, 0, kVideoMemory).ax, 1);
    EXPECT_EQ(Move(6, handle, 1000, handle, 1002).ax, 1);
    EXPECT_EQ(Move(8, handle, 1000, 0, MakeFarAddress(0xB800, 320)).ax, 1);
  });
  ASSERT_EQ(run.outcome.internal_error, "");
  const ScreenState& s = run.final_screen;
  EXPECT_EQ(TextAt(s, 0, 0, 4), "ABCD");
  EXPECT_EQ(AttributeAt(s, 0, 0), 0x1E);
  EXPECT_EQ(AttributeAt(s, 3, 0), 0x4F);
  EXPECT_EQ(TextAt(s, 0, 1, 3), "CD ");
  EXPECT_EQ(TextAt(s, 0, 2, 4), "AABC");
}

TEST(XmsDriver, HandlesStartAtOneAndNeverRepeatOneInUse) {
  std::set<uint16_t> seen;
  uint16_t first = 0;
  bool ok = true;
  HeadlessRun run = RunOnMachine(WithKb(64), [&] {
    first = Call(0x09, 1).dx;
    // Past 65,535 handles the numbering wraps: 0 and the block still held are skipped.
    for (int i = 0; i < 70000 && ok; ++i) {
      uint16_t h = Call(0x09, 1).dx;
      ok = h != 0 && h != first;
      Call(0x0A, h);
    }
    for (int i = 0; i < 31; ++i) seen.insert(Call(0x09, 1).dx);
    Answer full = Call(0x09, 1);
    EXPECT_EQ(full.bl(), 0xA1);  // all handles in use
  });
  EXPECT_EQ(run.outcome.internal_error, "");
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen.size(), 31u);
  EXPECT_EQ(seen.count(0), 0u);
  EXPECT_EQ(seen.count(first), 0u);
}

TEST(XmsDriver, AnswersItsVersionAndOffersThe32BitFunctionsFromXms30On) {
  struct Case {
    uint16_t version;
    bool wide;
  } cases[] = {{0x0300, true}, {0x0350, true}, {0x0200, false}, {0x0275, false}};
  for (const Case& c : cases) {
    MachineSettings settings = WithKb(100000);
    settings.xms_version = c.version;
    Answer version{}, query16{}, query32{}, allocate32{};
    HeadlessRun run = RunOnMachine(settings, [&] {
      version = Call(0x00);
      query16 = Call(0x08);
      query32 = Call(0x88);
      allocate32 = Call(0x89, 70000);
    });
    SCOPED_TRACE(c.version);
    ASSERT_EQ(run.outcome.internal_error, "");
    EXPECT_EQ(version.ax, c.version);
    EXPECT_EQ(version.dx, 0);  // no high memory area
    // The 16-bit query cannot count past 65,535 KB.
    EXPECT_EQ(query16.ax, 65535);
    EXPECT_EQ(query16.dx, 65535);
    EXPECT_EQ(query16.bl(), 0);
    if (c.wide) {
      EXPECT_EQ(query32.eax, 100000u);
      EXPECT_EQ(query32.edx, 100000u);
      EXPECT_EQ(query32.bl(), 0);
      EXPECT_EQ(allocate32.ax, 1);
      EXPECT_EQ(allocate32.dx, 1);
    } else {
      // A 2.0 driver knows neither function.
      EXPECT_EQ(query32.ax, 0);
      EXPECT_EQ(query32.bl(), 0x80);
      EXPECT_EQ(allocate32.ax, 0);
      EXPECT_EQ(allocate32.bl(), 0x80);
    }
    EXPECT_EQ(run.xms_blocks_at_end, c.wide ? 1u : 0u);
  }
}

TEST(XmsDriver, ABlockAbove65535KbTakesItsWholeSizeAndMovesAtItsFarEnd) {
  constexpr uint32_t kBlockKb = 70000;  // more than 16 bits can say
  constexpr uint32_t kEnd = kBlockKb * 1024;
  Answer block{}, left32{}, left16{}, truncated{}, last_row{}, shown{}, past_end{}, past_offset{}, freed{};
  HeadlessRun run = RunOnMachine(WithKb(100000), [&] {
    uint8_t* row = ReserveDataBuffer(160);
    for (int cell = 0; cell < 80; ++cell) {
      row[2 * cell] = 'Z';
      row[2 * cell + 1] = 0x1E;
    }
    truncated = Call(0x09, kBlockKb);  // 09h reads DX alone: 4464 KB
    block = Call(0x89, kBlockKb);
    left32 = Call(0x88);
    left16 = Call(0x08);
    last_row = Move(160, 0, RealAddressOf(row), block.dx, kEnd - 160);
    shown = Move(160, block.dx, kEnd - 160, 0, kVideoMemory);
    past_end = Move(160, 0, RealAddressOf(row), block.dx, kEnd - 158);
    past_offset = Move(2, 0, RealAddressOf(row), block.dx, kEnd + 2);
    Call(0x0A, truncated.dx);
    freed = Call(0x0A, block.dx);
  });
  ASSERT_EQ(run.outcome.internal_error, "");
  EXPECT_EQ(truncated.ax, 1);
  EXPECT_EQ(block.ax, 1);
  EXPECT_EQ(left32.edx, 100000u - kBlockKb - 4464);
  EXPECT_EQ(left32.eax, 100000u - kBlockKb - 4464);
  EXPECT_EQ(left16.dx, 100000u - kBlockKb - 4464);
  EXPECT_EQ(last_row.ax, 1);
  EXPECT_EQ(shown.ax, 1);
  EXPECT_EQ(TextAt(run.final_screen, 0, 0, 80), std::string(80, 'Z'));
  EXPECT_EQ(AttributeAt(run.final_screen, 79, 0), 0x1E);
  EXPECT_EQ(past_end.bl(), 0xA7);
  EXPECT_EQ(past_offset.bl(), 0xA6);
  EXPECT_EQ(freed.ax, 1);
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}

TEST(XmsDriver, FailsTheChosenCallOfAFunctionWithTheChosenCode) {
  // Each round calls every function the program uses once, 0Ah twice (the two blocks).
  const uint8_t kRound[] = {0x00, 0x08, 0x88, 0x09, 0x89, 0x0B, 0x0A};
  struct Case {
    uint8_t function;
    uint32_t call;
  } cases[] = {{0x00, 1}, {0x08, 1}, {0x88, 2}, {0x09, 1}, {0x89, 3}, {0x0A, 1}, {0x0B, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.function));
    MachineSettings settings = WithKb(64);
    settings.xms_fail_function = c.function;
    settings.xms_fail_code = 0x8E;
    settings.xms_fail_call = c.call;
    std::vector<std::pair<uint8_t, Answer>> answers;  // function, answer, in call order
    HeadlessRun run = RunOnMachine(settings, [&] {
      uint8_t* buffer = ReserveDataBuffer(2);
      std::memcpy(buffer, "Z\x0A", 2);
      for (int round = 0; round < 3; ++round) {
        uint16_t blocks[2] = {};
        for (uint8_t function : kRound) {
          Answer a{};
          if (function == 0x09 || function == 0x89) {
            a = Call(function, 1);
            blocks[function == 0x89] = a.ax == 1 ? a.dx : 0;
          } else if (function == 0x0B) {
            a = Move(2, 0, RealAddressOf(buffer), 0, kVideoMemory);
          } else if (function == 0x0A) {
            a = Call(0x0A, blocks[0]);
            answers.push_back({function, a});
            a = Call(0x0A, blocks[1]);
          } else {
            a = Call(function);
          }
          answers.push_back({function, a});
        }
      }
    });
    ASSERT_EQ(run.outcome.internal_error, "");
    uint32_t seen = 0;
    for (const auto& [function, a] : answers) {
      if (function != c.function) continue;
      bool failed = ++seen == c.call;
      EXPECT_EQ(a.bl(), failed ? 0x8E : 0) << "call " << seen;
      if (!failed) continue;
      EXPECT_EQ(a.ax, 0);
      // A failed query reports no memory free.
      if (function == 0x08 || function == 0x88) {
        EXPECT_EQ(a.edx, 0u);
      }
    }
    EXPECT_EQ(run.xms_calls[c.function], c.function == 0x0A ? 6u : 3u);
    // A failed allocation reserves nothing; a failed free keeps its block.
    EXPECT_EQ(run.xms_blocks_at_end, c.function == 0x0A ? 1u : 0u);
  }
  // A failed move writes nothing.
  MachineSettings settings = WithKb(64);
  settings.xms_fail_function = 0x0B;
  settings.xms_fail_code = 0xA9;
  HeadlessRun run = RunOnMachine(settings, [] {
    uint8_t* buffer = ReserveDataBuffer(2);
    std::memcpy(buffer, "Z\x0A", 2);
    EXPECT_EQ(Move(2, 0, RealAddressOf(buffer), 0, kVideoMemory).bl(), 0xA9);
  });
  EXPECT_NE(CharAt(run.final_screen, 0, 0), 'Z');
}
