// The XMS client on the virtual PC: detection, the free-memory total, the block's life and the
// moves of the scroll view, with the driver's verdict of each call in XmsLastError.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "machine_run.h"
#include "platform/platform.h"
#include "screen_text.h"
#include "xms/xms_client.h"

namespace {

MachineSettings WithKb(uint16_t total_kb) {
  MachineSettings settings;
  settings.xms_total_kb = total_kb;
  return settings;
}

void MoveRecordOf(uint32_t length, uint16_t source_handle, uint32_t source_offset, uint16_t dest_handle,
                  uint32_t dest_offset) {
  XmsMoveRecord.Length = length;
  XmsMoveRecord.SourceHandle = source_handle;
  XmsMoveRecord.SourceOffset = source_offset;
  XmsMoveRecord.DestHandle = dest_handle;
  XmsMoveRecord.DestOffset = dest_offset;
}

}  // namespace

TEST(XmsClient, DetectsTheDriverAndKeepsItsEntryPointWithoutTouchingTheError) {
  for (bool installed : {false, true}) {
    MachineSettings settings;
    settings.xms_installed = installed;
    bool found = !installed;
    FarAddress entry = 0;
    HeadlessRun run = RunOnMachine(settings, [&] {
      XmsLastError = 0x55;
      found = XmsDetect();
      entry = XmsEntryPoint;
      EXPECT_EQ(XmsLastError, 0x55);
    });
    EXPECT_EQ(run.outcome.internal_error, "") << installed;
    EXPECT_EQ(found, installed);
    EXPECT_EQ(entry != 0, installed);
    for (uint32_t calls : run.xms_calls) EXPECT_EQ(calls, 0u);
  }
}

TEST(XmsClient, QueryReportsTheTotalOfAllFreeMemoryNotTheLargestBlock) {
  uint16_t whole = 0, split = 0, none = 0;
  uint8_t split_error = 0xFF, none_error = 0;
  RunOnMachine(WithKb(30), [&] {
    XmsDetect();
    whole = XmsQueryFree();
    uint16_t a = XmsAllocate(10), b = XmsAllocate(10), c = XmsAllocate(10);
    none = XmsQueryFree();
    none_error = XmsLastError;
    XmsFree(a);
    XmsFree(c);
    split = XmsQueryFree();  // two free blocks of 10 KB around b
    split_error = XmsLastError;
    EXPECT_NE(b, 0);
  });
  EXPECT_EQ(whole, 30);
  EXPECT_EQ(split, 20);
  EXPECT_EQ(split_error, 0);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(none_error, 0xA0);
}

TEST(XmsClient, EveryCallLeavesTheDriversVerdictAndSuccessClearsIt) {
  // Steps run in order on one machine with 8 KB; each names the error it must leave.
  struct Step {
    const char* what;
    std::function<void()> run;
    uint8_t error;
  };
  uint16_t handle = 0, refused = 0xFFFF;
  size_t blocks_after_freeing_zero = 0;
  const Step steps[] = {
      {"too large a block is refused with handle 0", [&] { refused = XmsAllocate(9); }, 0xA0},
      {"a block that fits", [&] { handle = XmsAllocate(4); }, 0x00},
      {"an odd length", [&] { MoveRecordOf(3, handle, 0, 0, kVideoMemory); XmsMove(&XmsMoveRecord); }, 0xA7},
      {"a good move after a failed one", [&] { MoveRecordOf(2, handle, 0, 0, kVideoMemory); XmsMove(&XmsMoveRecord); }, 0x00},
      {"a move from a handle never given", [&] { MoveRecordOf(2, 77, 0, 0, kVideoMemory); XmsMove(&XmsMoveRecord); }, 0xA3},
      {"freeing handle 0", [&] { XmsFree(0); blocks_after_freeing_zero = CurrentMachine->xms_blocks.size(); }, 0xA2},
      {"freeing the block", [&] { XmsFree(handle); }, 0x00},
      {"freeing it again", [&] { XmsFree(handle); }, 0xA2},
  };
  HeadlessRun run = RunOnMachine(WithKb(8), [&] {
    XmsDetect();
    for (const Step& step : steps) {
      step.run();
      EXPECT_EQ(XmsLastError, step.error) << step.what;
    }
  });
  EXPECT_EQ(run.outcome.internal_error, "");
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(blocks_after_freeing_zero, 1u);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}

TEST(XmsClient, RowsGoIntoTheBlockByRealAddressAndPagesStraightOntoTheScreen) {
  HeadlessRun run = RunOnMachine(WithKb(64), [] {
    XmsDetect();
    XmsHandle = XmsAllocate(4);
    uint8_t* row = ReserveDataBuffer(160);
    for (int row_index = 0; row_index < 24; ++row_index) {
      for (int cell = 0; cell < 80; ++cell) {
        row[2 * cell] = static_cast<uint8_t>('A' + row_index);
        row[2 * cell + 1] = static_cast<uint8_t>(0x10 + row_index % 8);
      }
      MoveRecordOf(160, 0, XmsRealAddress(row), XmsHandle, 160u * static_cast<uint32_t>(row_index));
      XmsMove(&XmsMoveRecord);
      ASSERT_EQ(XmsLastError, 0) << row_index;
    }
    // The page from the second row on: rows B to X at the top of the screen.
    MoveRecordOf(3680, XmsHandle, 160, 0, kVideoMemory);
    XmsMove(&XmsMoveRecord);
    EXPECT_EQ(XmsLastError, 0);
    XmsFree(XmsHandle);
  });
  ASSERT_EQ(run.outcome.internal_error, "");
  const ScreenState& s = run.final_screen;
  EXPECT_EQ(RowText(s, 0), std::string(80, 'B'));
  EXPECT_TRUE(SpanHasAttribute(s, 0, 0, 80, 0x11));
  EXPECT_EQ(RowText(s, 22), std::string(80, 'X'));
  EXPECT_EQ(RowTrimmed(s, 23), "");
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}
