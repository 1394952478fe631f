// The XMS client on the virtual PC: detection, the functions it takes by the driver's version,
// the free-memory total, the block's life and the moves of the scroll view, with the driver's
// verdict of each call in XmsLastError.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "machine_run.h"
#include "platform/platform.h"
#include "screen_text.h"
#include "xms/xms_client.h"

namespace {

constexpr uint16_t kXms20 = 0x0200;
constexpr uint16_t kXms30 = 0x0300;

MachineSettings WithKb(uint32_t total_kb, uint16_t version = kXms30) {
  MachineSettings settings;
  settings.xms_total_kb = total_kb;
  settings.xms_version = version;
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
  // Without a driver, any AL but 80h from INT 2Fh 4300h, bit 7 set or not.
  const struct {
    bool installed;
    uint8_t absent_answer;
  } cases[] = {{false, 0x00}, {false, 0x81}, {false, 0xFF}, {true, 0x00}};
  for (const auto& [installed, absent_answer] : cases) {
    MachineSettings settings;
    settings.xms_installed = installed;
    settings.xms_absent_answer = absent_answer;
    SCOPED_TRACE(installed ? "a driver" : "AL " + std::to_string(absent_answer));
    bool found = !installed;
    FarAddress entry = 0;
    HeadlessRun run = RunOnMachine(settings, [&] {
      XmsLastError = 0x55;
      found = XmsDetect();
      entry = XmsEntryPoint;
      EXPECT_EQ(XmsLastError, 0x55);
    });
    EXPECT_EQ(run.outcome.internal_error, "");
    EXPECT_EQ(found, installed);
    EXPECT_EQ(entry != 0, installed);
    // The driver's version is the one call of the detection.
    uint32_t calls = 0;
    for (uint32_t n : run.xms_calls) calls += n;
    EXPECT_EQ(calls, installed ? 1u : 0u);
    EXPECT_EQ(run.xms_calls[0x00], calls);
  }
}

TEST(XmsClient, TakesThe32BitQueryAndAllocationFromXms30OnAndThe16BitOnesBefore) {
  struct Case {
    const char* what;
    uint16_t version;
    bool fail_version;  // function 00h fails (AX = 0)
    bool wide;
  } cases[] = {
      {"XMS 3.0", kXms30, false, true},
      {"XMS 3.5", 0x0350, false, true},
      {"XMS 2.0", kXms20, false, false},
      {"a driver whose version call fails", kXms30, true, false},
  };
  for (const Case& c : cases) {
    MachineSettings settings = WithKb(100000, c.version);
    if (c.fail_version) {
      settings.xms_fail_function = 0x00;
      settings.xms_fail_code = 0x8E;
    }
    uint32_t free_kb = 0;
    uint16_t handle = 0;
    uint8_t error_after_detect = 0;
    HeadlessRun run = RunOnMachine(settings, [&] {
      XmsLastError = 0x55;
      XmsDetect();
      error_after_detect = XmsLastError;
      free_kb = XmsQueryFree();
      handle = XmsAllocate(4);
      XmsFree(handle);
    });
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run.outcome.internal_error, "");
    EXPECT_EQ(error_after_detect, 0x55);
    EXPECT_EQ(free_kb, c.wide ? 100000u : 65535u);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(run.xms_calls[0x88], c.wide ? 1u : 0u);
    EXPECT_EQ(run.xms_calls[0x89], c.wide ? 1u : 0u);
    EXPECT_EQ(run.xms_calls[0x08], c.wide ? 0u : 1u);
    EXPECT_EQ(run.xms_calls[0x09], c.wide ? 0u : 1u);
  }
}

TEST(XmsClient, QueryReportsTheTotalOfAllFreeMemoryNotTheLargestBlock) {
  for (uint16_t version : {kXms20, kXms30}) {
    SCOPED_TRACE(version);
    uint32_t whole = 0, split = 0, none = 0;
    uint8_t split_error = 0xFF, none_error = 0;
    RunOnMachine(WithKb(30, version), [&] {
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
    EXPECT_EQ(whole, 30u);
    EXPECT_EQ(split, 20u);
    EXPECT_EQ(split_error, 0);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(none_error, 0xA0);
  }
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
  for (uint16_t version : {kXms20, kXms30}) {
    SCOPED_TRACE(version);
    HeadlessRun run = RunOnMachine(WithKb(8, version), [&] {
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

TEST(XmsClient, ABlockAbove65535KbTakesRowsAtItsFarEndAndShowsThem) {
  constexpr uint32_t kBlockKb = 70000;
  constexpr uint32_t kLastPage = kBlockKb * 1024 - 3840;
  uint32_t free_after = 0;
  uint8_t past_end_error = 0;
  HeadlessRun run = RunOnMachine(WithKb(100000), [&] {
    XmsDetect();
    XmsHandle = XmsAllocate(kBlockKb);
    ASSERT_EQ(XmsLastError, 0);
    free_after = XmsQueryFree();
    uint8_t* row = ReserveDataBuffer(160);
    for (int row_index = 0; row_index < 24; ++row_index) {
      for (int cell = 0; cell < 80; ++cell) {
        row[2 * cell] = static_cast<uint8_t>('A' + row_index);
        row[2 * cell + 1] = 0x1B;
      }
      MoveRecordOf(160, 0, XmsRealAddress(row), XmsHandle, kLastPage + 160u * static_cast<uint32_t>(row_index));
      XmsMove(&XmsMoveRecord);
      ASSERT_EQ(XmsLastError, 0) << row_index;
    }
    MoveRecordOf(160, 0, XmsRealAddress(row), XmsHandle, kLastPage + 3840 - 158);
    XmsMove(&XmsMoveRecord);
    past_end_error = XmsLastError;
    MoveRecordOf(3840, XmsHandle, kLastPage, 0, kVideoMemory);
    XmsMove(&XmsMoveRecord);
    EXPECT_EQ(XmsLastError, 0);
    XmsFree(XmsHandle);
  });
  ASSERT_EQ(run.outcome.internal_error, "");
  EXPECT_EQ(free_after, 100000u - kBlockKb);
  EXPECT_EQ(past_end_error, 0xA7);
  EXPECT_EQ(RowText(run.final_screen, 0), std::string(80, 'A'));
  EXPECT_EQ(RowText(run.final_screen, 23), std::string(80, 'X'));
  EXPECT_EQ(run.xms_blocks_at_end, 0u);
}
