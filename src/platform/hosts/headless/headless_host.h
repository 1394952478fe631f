// The headless host: a scripted run of the program for tests, benchmarks and screenshots. It
// feeds one scripted event each time the program finds no input, records a frame whenever the
// screen changed since the last one, and keeps the final screen, the exit code and standard
// output. A program that waits after the script is used up ends the run (never a hang).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "host_events.h"
#include "machine.h"

// Builds scripts readably: Script().Keys("Down", "End").Text("abc").Click(0).
class Script {
 public:
  // Named keys: Enter Escape Backspace Tab Space Up Down Left Right Home End PageUp PageDown
  // Insert Delete F1..F12, with Shift+, Ctrl+ or Alt+ in front where the PC has such a key
  // (Shift+Tab, Ctrl+Left, Alt+F4); Ctrl+A..Ctrl+Z; Alt with a letter, digit or punctuation
  // mark (Alt+X, Alt+1, Alt+]); and any single character as itself. Each arrives as the PC's
  // keyboard function gives it: a key that it drops (F11, Ctrl+Up, Alt+]) adds nothing.
  template <typename... Names>
  Script& Keys(const Names&... names) {
    (Key(std::string(names)), ...);
    return *this;
  }
  Script& Key(const std::string& name);
  Script& KeyWord(uint16_t word);
  // UTF-8 text typed character by character as code page 850 codes.
  Script& Text(const std::string& utf8);
  Script& Press(int button);
  Script& Release(int button);
  Script& Click(int button) { return Press(button).Release(button); }

  std::vector<HostEvent> events;
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(const Script& script = Script());
  void Idle(Machine& machine) override;
  void RedirectedOutput(const uint8_t* bytes, size_t count) override;
  void Ended(Machine& machine, int exit_code) override;

  std::vector<HostEvent> script;
  size_t next_event = 0;
  std::vector<ScreenState> frames;  // one per input wait that found the screen changed
  ScreenState final_screen{};
  std::string standard_output;      // redirected output, code page 850 bytes
  uint64_t mouse_driver_calls = 0;  // INT 33h calls of the whole run
  size_t xms_blocks_at_end = 0;     // XMS blocks still allocated when the process ended
  uint32_t xms_calls[kXmsFunctions] = {};  // XMS driver calls of the whole run, by function

 private:
  void Record(Machine& machine);
};

// What a whole run through the headless host gives.
struct HeadlessRun {
  RunOutcome outcome;
  std::vector<ScreenState> frames;
  ScreenState final_screen{};
  std::string standard_output;
  uint64_t mouse_driver_calls = 0;
  size_t xms_blocks_at_end = 0;
  uint32_t xms_calls[kXmsFunctions] = {};
  size_t events_left = 0;
};
// One whole run of `entry` (the program's ProgramMain, or a stand-in for tests of single modules)
// through the headless host.
HeadlessRun RunHeadlessEntry(const MachineSettings& settings, void (*entry)(), const Script& script);
