// The keyboard's KeyCodes and its two BIOS operations, on a fresh virtual PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "input/keyboard.h"
#include "machine_run.h"

namespace {

struct KeyCase {
  const char* label;
  Script typed;
  uint8_t want;
};

TEST(Keyboard, EveryKeyArrivesAsItsKeyCodeInTheOrderTyped) {
  // The keys the program tests for are checked by their names, which must match the BIOS.
  const std::vector<KeyCase> cases = {
      {"Ctrl+A", Script().Key("Ctrl+A"), 0x01},
      {"Ctrl+A with its scan code", Script().KeyWord(0x1E01), 0x01},
      {"a letter with its scan code", Script().KeyWord(0x1E61), 'a'},
      {"Alt+X", Script().Key("Alt+X"), 0xAD},
      {"Escape", Script().Key("Escape"), 0x1B},
      {"Enter", Script().Key("Enter"), KeyEnter},
      {"Backspace", Script().Key("Backspace"), KeyBackspace},
      {"Tab", Script().Key("Tab"), KeyTab},
      {"Space", Script().Key("Space"), KeySpace},
      {"F1", Script().Key("F1"), 0xBB},
      {"F10", Script().Key("F10"), KeyF10},
      {"Home", Script().Key("Home"), KeyHome},
      {"Up", Script().Key("Up"), KeyUp},
      {"PageUp", Script().Key("PageUp"), KeyPageUp},
      {"Left", Script().Key("Left"), KeyLeft},
      {"Right", Script().Key("Right"), KeyRight},
      {"End", Script().Key("End"), KeyEnd},
      {"Down", Script().Key("Down"), KeyDown},
      {"PageDown", Script().Key("PageDown"), KeyPageDown},
      {"Insert", Script().Key("Insert"), KeyInsert},
      {"Delete", Script().Key("Delete"), KeyDelete},
      {"C8h typed on the keypad is Up", Script().KeyWord(0x00C8), KeyUp},
      {"an upper-half letter", Script().Text("é"), 0x82},
      // Keys without a character whose scan code has bit 7 set share their KeyCode with an
      // upper-half character: Alt+1 is F8h (°), Alt+- 82h (é), Ctrl+PageUp 84h (ä).
      {"Alt+1", Script().Key("Alt+1"), 0xF8},
      {"Alt+-", Script().Key("Alt+-"), 0x82},
      {"Ctrl+Left", Script().Key("Ctrl+Left"), 0xF3},
      {"Ctrl+PageUp", Script().Key("Ctrl+PageUp"), 0x84},
      {"Shift+Tab", Script().Key("Shift+Tab"), 0x8F},
      {"Alt+F10", Script().Key("Alt+F10"), 0xF1},
      {"Shift+F1", Script().Key("Shift+F1"), 0xD4},
      // The keystrokes that only the enhanced keyboard's function reports give nothing: the
      // next key is read.
      {"F11, F12, Ctrl+Up, Alt+Down, Alt+], then Ctrl+F1",
       Script().Keys("F11", "Shift+F12", "Ctrl+Up", "Alt+Down", "Ctrl+Tab", "Alt+]", "Ctrl+F1"), 0xDE},
  };
  Script all;
  for (const KeyCase& c : cases) all.events.insert(all.events.end(), c.typed.events.begin(), c.typed.events.end());

  std::vector<uint8_t> read;
  HeadlessRun run = RunOnMachine(MachineSettings(), [&] {
    for (size_t i = 0; i < cases.size(); ++i) read.push_back(ReadKeyCode());
  }, all);

  ASSERT_FALSE(run.outcome.input_exhausted);
  ASSERT_EQ(read.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(read[i], cases[i].want) << cases[i].label;
}

TEST(Keyboard, KeyWaitingLeavesTheKeyForReadKeyCode) {
  bool first = false, second = false;
  uint8_t key = 0;
  HeadlessRun run = RunOnMachine(MachineSettings(), [&] {
    first = KeyWaiting();
    second = KeyWaiting();
    key = ReadKeyCode();
  }, Script().Text("ab"));

  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(key, 'a');
  // The read took the waiting key without waiting: "b" was never asked for.
  EXPECT_EQ(run.events_left, 1u);
}

TEST(Keyboard, KeyWaitingIsFalseWhenOnlyTheMouseMoved) {
  bool waiting = true;
  HeadlessRun run = RunOnMachine(MachineSettings(), [&] { waiting = KeyWaiting(); }, Script().Press(0));
  EXPECT_FALSE(run.outcome.input_exhausted);
  EXPECT_FALSE(waiting);
}

}  // namespace
