// The virtual PC on its own: video hardware and BIOS, keyboard buffer, mouse driver, heap,
// command line and standard output, as the program observes them.
#include <gtest/gtest.h>

#include <functional>

#include "headless_host.h"
#include "machine_run.h"
#include "key_words.h"
#include "machine_internal.h"
#include "platform/platform.h"
#include "program_text.h"
#include "screen_text.h"
#include "temp_drive.h"

namespace {

// A machine of its own for one test, made current for the platform's services.
class MachineFixture {
 public:
  explicit MachineFixture(MachineSettings settings = MachineSettings(), Script script = Script())
      : host(script), machine(settings, host) {
    previous_machine = CurrentMachine;
    previous_memory = ConventionalMemory;
    CurrentMachine = &machine;
    ConventionalMemory = machine.memory.get();
  }
  ~MachineFixture() {
    CurrentMachine = previous_machine;
    ConventionalMemory = previous_memory;
  }
  ScreenState Screen() const {
    ScreenState s;
    machine.CaptureScreen(s);
    return s;
  }
  HeadlessHost host;
  Machine machine;

 private:
  Machine* previous_machine;
  uint8_t* previous_memory;
};

}  // namespace

TEST(VirtualPcVideo, ModeSetBlanksTheScreenHomesTheCursorAndRestoresBlinkAndFont) {
  MachineFixture pc;
  FarPoke(kVideoMemory, 0, 'X');
  FarPoke(kVideoMemory, 1, 0x4E);
  FarPoke(kBiosDataArea, kBiosCursorColumn, 5);
  PortWriteWord(0x3D4, 0x200A);  // cursor off
  PortReadByte(0x3DA);
  PortWriteByte(0x3C0, 0x10);
  PortWriteByte(0x3C0, 0x04);    // blink off
  uint8_t glyphs[16] = {0xFF};
  BiosLoadUserFont(glyphs, 16, 0, 1, 'A');
  ASSERT_TRUE(pc.Screen().user_font);

  BiosSetVideoMode(3);
  ScreenState s = pc.Screen();
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    ASSERT_EQ(s.cells[i], 0x20);
    ASSERT_EQ(s.cells[i + 1], 0x07);
  }
  EXPECT_EQ(FarPeek(kBiosDataArea, kBiosCursorColumn), 0);
  EXPECT_EQ(FarPeek(kBiosDataArea, kBiosCursorRow), 0);
  EXPECT_EQ(s.cursor_location, 0);
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.blink_enabled);
  EXPECT_TRUE(s.display_enabled);
  EXPECT_FALSE(s.user_font);
}

TEST(VirtualPcVideo, AttributeControllerFlipFlopCatchesASequenceWithoutTheStatusRead) {
  // After a mode set the flip-flop is in the data state: the blink sequence only works once a
  // read of 3DAh has put it in the address state.
  auto blink_sequence = [] {
    PortWriteByte(0x3C0, 0x10);
    uint8_t address = PortReadByte(0x3C0);
    PortWriteByte(0x3C0, address | 0x04);
    PortWriteByte(0x3C0, 0xFF);
    PortReadByte(0x3DA);
  };
  {
    MachineFixture pc;
    blink_sequence();
    EXPECT_TRUE(pc.Screen().blink_enabled);
  }
  {
    MachineFixture pc;
    PortReadByte(0x3DA);
    blink_sequence();
    ScreenState s = pc.Screen();
    EXPECT_FALSE(s.blink_enabled);
    EXPECT_TRUE(s.display_enabled);
  }
}

TEST(VirtualPcVideo, CrtcWordWritesSetCursorShapeAndLocation) {
  MachineFixture pc;
  PortWriteWord(0x3D4, 0x0E0A);
  PortWriteWord(0x3D4, 0x0F0B);
  PortWriteWord(0x3D4, static_cast<uint16_t>(((1999 >> 8) << 8) | 0x0E));
  PortWriteWord(0x3D4, static_cast<uint16_t>(((1999 & 0xFF) << 8) | 0x0F));
  ScreenState s = pc.Screen();
  EXPECT_EQ(s.cursor_start, 0x0E);
  EXPECT_EQ(s.cursor_end, 0x0F);
  EXPECT_EQ(s.cursor_location, 1999);
  EXPECT_TRUE(s.CursorVisible());
  PortWriteWord(0x3D4, 0x0F0E | 0x0700);  // location 2000 and more: off the visible screen
  PortWriteWord(0x3D4, 0xD00F);
  EXPECT_FALSE(pc.Screen().CursorVisible());
  PortWriteWord(0x3D4, 0x0000 | 0x0E);
  PortWriteWord(0x3D4, 0x320A);  // cursor-off bit
  EXPECT_FALSE(pc.Screen().CursorVisible());
}

TEST(VirtualPcVideo, ConsoleOutputPrintsAtTheCursorInTheCellsColours) {
  MachineFixture pc;
  FarPoke(kVideoMemory, CellOffset(0, 24) + 1, 0x7F);
  FarPoke(kVideoMemory, CellOffset(1, 24) + 1, 0x80);
  FarPoke(kBiosDataArea, kBiosCursorRow, 24);
  WriteStandardOutput(MakeText("AB"));
  ScreenState s = pc.Screen();
  EXPECT_EQ(TextAt(s, 0, 24, 2), "AB");
  EXPECT_EQ(AttributeAt(s, 0, 24), 0x7F);
  EXPECT_EQ(AttributeAt(s, 1, 24), 0x80);
  EXPECT_EQ(s.cursor_location, 24 * 80 + 2);
  EXPECT_EQ(FarPeek(kBiosDataArea, kBiosCursorColumn), 2);
}

TEST(VirtualPcVideo, RedirectedStandardOutputLeavesTheScreenAlone) {
  MachineSettings settings;
  settings.stdout_redirected = true;
  MachineFixture pc(settings);
  WriteStandardOutput(MakeText("Ligne : 1/25"));
  EXPECT_EQ(pc.host.standard_output, "Ligne : 1/25");
  EXPECT_EQ(CharAt(pc.Screen(), 0, 0), 0x20);
}

TEST(VirtualPcKeyboard, KeysArriveInOrderAndTheTestLeavesThemInPlace) {
  MachineFixture pc(MachineSettings(), Script().Keys("Escape", "Down").Text("é"));
  uint16_t word = 0;
  ASSERT_TRUE(BiosKeyAvailable(word));  // idles once: the host feeds Escape
  EXPECT_EQ(word, key_words::kEscape);
  ASSERT_TRUE(BiosKeyAvailable(word));
  EXPECT_EQ(word, key_words::kEscape);
  EXPECT_EQ(BiosReadKey(), key_words::kEscape);
  EXPECT_EQ(BiosReadKey(), key_words::kDown);
  EXPECT_EQ(BiosReadKey(), 0x82);  // é in code page 850
  EXPECT_THROW(BiosReadKey(), InputExhausted);
}

TEST(VirtualPcMouse, DriverPresenceResetAndButtonBits) {
  {
    MachineFixture pc;  // no driver: a null vector
    EXPECT_EQ(InterruptVector(0x33), 0u);
  }
  MachineSettings settings;
  settings.mouse_driver_installed = true;
  MachineFixture pc(settings, Script().Press(0).Press(2).Release(0));
  FarAddress vector = InterruptVector(0x33);
  ASSERT_NE(vector, 0u);
  uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) bytes |= FarPeek(vector, static_cast<uint16_t>(i));
  EXPECT_NE(bytes, 0u);
  MouseRegisters r{0, 0, 0, 0};
  MouseDriverCall(r);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 0xFFFF);
  uint16_t seen[4];
  for (uint16_t& bits : seen) {
    r = {3, 0, 0, 0};
    MouseDriverCall(r);
    bits = r.bx;
  }
  EXPECT_EQ(seen[0], 0);  // the first read reports at once
  EXPECT_EQ(seen[1], 1);  // left down
  EXPECT_EQ(seen[2], 5);  // left and middle down
  EXPECT_EQ(seen[3], 4);  // middle down
  EXPECT_EQ(pc.machine.mouse_driver_calls, 5u);
}

TEST(VirtualPcMouse, DriverWithoutMouseAnswersZero) {
  MachineSettings settings;
  settings.mouse_driver_installed = true;
  settings.mouse_connected = false;
  MachineFixture pc(settings);
  MouseRegisters r{0, 0, 0, 0};
  MouseDriverCall(r);
  EXPECT_EQ(r.ax, 0);
}

TEST(VirtualPcDos, HeapBlocksComeFromTheFreeHeapAndReturnToIt) {
  MachineSettings settings;
  settings.heap_bytes = 100000;
  MachineFixture pc(settings);
  EXPECT_EQ(FreeHeapTotal(), 100000u);
  FarAddress a = AllocateBlock(65535);
  FarAddress b = AllocateBlock(1000);
  EXPECT_EQ(FreeHeapTotal(), 100000u - 65535 - 1000);
  FarPoke(a, 65534, 0xAB);
  EXPECT_EQ(FarPeek(a, 65534), 0xAB);
  ReleaseBlock(a, 65535);
  ReleaseBlock(b, 1000);
  EXPECT_EQ(FreeHeapTotal(), 100000u);
  EXPECT_EQ(pc.machine.heap_free.size(), 1u);
}

TEST(VirtualPcDos, CommandArgumentsAreTheHostArgumentsWholeInCodePage850) {
  MachineSettings settings;
  settings.arguments = {"NOTES.TXT", "", "répertoire/é.txt", "mon\ttexte long.txt"};
  MachineFixture pc(settings);
  auto argument = [](uint8_t n) {
    CountedString s = CommandArgument(n);
    return std::string(reinterpret_cast<const char*>(s.text), s.length);
  };
  EXPECT_EQ(argument(1), "NOTES.TXT");
  EXPECT_EQ(argument(2), "");
  EXPECT_EQ(argument(3), Cp850("répertoire\\é.txt"));
  EXPECT_EQ(argument(4), "mon\ttexte long.txt");
  EXPECT_EQ(argument(5), "");
}

TEST(VirtualPcRun, RunsInOneProcessStartFromTheSameZeroedState) {
  TempDir dir;
  HeadlessRun run = RunHeadless(SettingsWithDriveC(dir.path()), Script().Keys("Enter"));
  HeadlessRun again = RunHeadless(SettingsWithDriveC(dir.path()), Script().Keys("Enter"));
  EXPECT_TRUE(run.outcome.internal_error.empty()) << run.outcome.internal_error;
  EXPECT_EQ(run.outcome.exit_code, again.outcome.exit_code);
  EXPECT_TRUE(run.final_screen.SameAs(again.final_screen));
}
