// The terminal host: the virtual PC's screen in the top-left 80x25 cells of the terminal,
// redrawn by differences whenever the program polls for input; keys and mouse reports from the
// terminal into the BIOS keyboard queue and the mouse driver. The terminal is given back as it
// was on every way out, with the last screen left above the shell prompt.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "machine.h"
#include "terminal_input.h"
#include "terminal_output.h"

// What the terminfo entry of $TERM tells the host.
struct TerminfoFacts {
  bool cursor_shapes = false;      // Ss: DECSCUSR cursor shapes
  std::string cursor_shape_reset;  // Se, when the entry has one
  std::vector<std::pair<std::string, uint16_t>> keys;  // the entry's key sequences, as key words
};
TerminfoFacts ReadTerminfo(int fd);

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

  // Takes the terminal: raw input, auto-margin off, mouse reports on, the stop signals and the
  // window-size signal caught, the screen cleared. False with a one-line `error` when the input
  // is not a terminal.
  bool Start(std::string& error);
  // Gives the terminal back: colours reset, mouse reports off, cursor shape and visibility,
  // auto-margin, terminal modes. Safe to call more than once.
  void Restore();

  void Idle(Machine& machine) override;
  void RedirectedOutput(const uint8_t* bytes, size_t count) override;
  // Draws the last screen, puts the terminal's cursor where the shell prompt belongs, and
  // restores the terminal.
  void Ended(Machine& machine, int exit_code) override;

  // The stop signal (or the terminal's hang-up) that ended the run, or 0.
  int caught_signal() const { return caught_signal_; }

 private:
  void Present(Machine& machine);
  void Deliver(Machine& machine);
  // Reads the terminal's size; draws the notice or clears for a full redraw when it changed
  // (or when `redraw` asks for it).
  void UpdateSize(bool redraw);
  void LeaveLastScreen(const ScreenState& screen);
  void Write(const std::string& bytes);
  void StopForSignal();

  int input_fd_;
  int output_fd_;
  bool active_ = false;
  int caught_signal_ = 0;
  int columns_ = 80, rows_ = 25;
  bool too_small_ = false;
  TerminfoFacts terminfo_;
  std::string restore_;  // the bytes that give the terminal's modes back
  TerminalInputDecoder decoder_;
  TerminalPainter painter_{false};
  std::vector<TerminalEvent> queue_;  // decoded input not yet handed to the machine
  bool presented_ = false;
  ScreenState shown_{};   // the screen as last presented
  ScreenState current_{};
};
