// The terminal host: the virtual PC's screen in the top-left 80x25 cells of the terminal,
// redrawn by differences whenever the program polls for input; keys and mouse reports from the
// terminal into the BIOS keyboard queue and the mouse driver. The terminal is given back as it
// was on every way out, with the last screen left above the shell prompt: at the end, at every
// signal that ends the process, and while the process is suspended.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "host_events.h"
#include "machine.h"
#include "presented_screen.h"
#include "terminal_input.h"
#include "terminal_output.h"
#include "terminal_terminfo.h"

// The notice shown instead of the screen while the terminal is smaller than 80x25, wrapped to
// the terminal's width.
std::vector<std::string> SmallTerminalNotice(int columns, int rows);

class TerminalHost : public Host {
 public:
  // Input is read from `input_fd`, the screen drawn on `output_fd` (both the same terminal);
  // redirected standard output goes to file descriptor 1.
  TerminalHost(int input_fd, int output_fd);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes the terminal: raw input with the terminal's own interrupt, quit and suspend
  // characters kept, auto-margin off, mouse reports and the keypad-transmit mode (smkx) on,
  // the signals caught, the screen cleared. False with a one-line `error` when the input is not a terminal or the terminal
  // cannot place the cursor.
  bool Start(std::string& error);
  // Gives the terminal back: terminal modes first, then colours reset, mouse reports off, the
  // keypad's normal mode (rmkx), the terminal's own cursor shape, cursor shown, auto-margin
  // on, written without ever blocking; input not yet read is dropped. Safe to call more than once.
  void Restore();

  void Idle(Machine& machine) override;
  void RedirectedOutput(const uint8_t* bytes, size_t count) override;
  // Draws the last screen, puts the terminal's cursor where the shell prompt belongs, and
  // restores the terminal.
  void Ended(Machine& machine, int exit_code) override;

  // The signal that ended the run (a caught signal, or SIGHUP for a terminal that hung up),
  // whenever it came; 0 when none did. The process must end by it once the terminal is back.
  int caught_signal() const;

 private:
  void Present(Machine& machine);
  // Acts on what the signal handlers noted: ends the run, suspends, resumes, resizes.
  void AttendToSignals();
  // The same but for the end, which the caller sees to.
  void AttendToStopsAndResizes();
  // Puts the terminal in the program's modes, made from its own, and switches mouse reports
  // and the keypad-transmit mode on and auto-margin off.
  void TakeTerminal();
  // Gives the terminal's modes back and writes `sequence` without ever blocking.
  void ReleaseTerminal(const std::string& sequence);
  // Stops the process as SIGTSTP would, the terminal given back meanwhile; then takes it again
  // and draws the whole screen.
  void Suspend();
  void Resume();
  // Reads the terminal's size; draws the notice or clears for a full redraw when it changed
  // (or when `redraw` asks for it).
  void UpdateSize(bool redraw);
  void LeaveLastScreen(const ScreenState& screen);
  // The first screen's start: the shell's rows pushed into the scroll-back, the screen cleared.
  void StartScreen();
  // The rows the shell's text fills down to the terminal's cursor, from the cursor position
  // report asked at start; -1 when none comes by its deadline. Keys typed meanwhile go to the
  // decoder.
  int ShellRows();
  // A frame for the terminal. When it cannot go out whole (a signal asks the host to act, the
  // terminal is gone), the next frame draws everything.
  void Write(const std::string& bytes);

  int input_fd_;
  int output_fd_;
  bool active_ = false;
  int columns_ = 80, rows_ = 25;
  bool too_small_ = false;
  bool screen_started_ = false;        // the first screen's start is done
  int64_t cursor_report_deadline_ = 0;  // when the cursor report asked at start is given up
  TerminfoFacts terminfo_;
  std::string restore_;  // the bytes that give the terminal's own state back
  std::string leave_;    // the same, then the cursor on a new row below the screen
  TerminalInputDecoder decoder_;
  TerminalPainter painter_{false};
  std::vector<HostEvent> queue_;  // decoded input not yet handed to the machine
  PresentedScreen presented_;
  ScreenState current_{};
};
