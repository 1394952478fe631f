// The terminal host's signal machinery: what the handlers note, the wake-up pipe that ends the
// host's wait for input, the grace after a signal that ends the run, and the writes that give
// the terminal back without ever blocking, from the host or from inside a handler.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace terminal_signals {

// What the handlers note; the host acts on it at its next wait for input.
extern volatile sig_atomic_t EndSignal;  // the signal that ends the run, 0 while none came
extern volatile sig_atomic_t SuspendAsked;
extern volatile sig_atomic_t Continued;
extern volatile sig_atomic_t Resized;
// The terminal is in the program's modes: a handler that ends the process gives it back.
extern volatile sig_atomic_t TerminalTaken;
// The terminal's own modes, as the host found them when it took the terminal.
extern struct termios SavedModes;

// Catches the signals for a host on `input_fd` and `output_fd`: `leave` is what gives the
// terminal back from a handler (at most 255 bytes are kept). False when the wake-up pipe
// cannot be made; nothing is caught then.
bool CatchSignals(int input_fd, int output_fd, const std::string& leave);
// Puts back the handlers found at start and closes the wake-up pipe.
void StopCatching();
// The descriptor that becomes readable when a handler noted something, and its draining.
int WakeDescriptor();
void DrainWake();
// A signal asks the host to act: an end, a suspension, a continuation.
bool SignalPending();

// Writes without ever blocking: the terminal is waited for at most 200 ms in all. True when
// every byte went out. Async-signal-safe.
bool WriteBounded(int fd, const char* bytes, size_t count);
// The sequence that gives the terminal back, written without blocking; a terminal that reads
// nothing gets the output it has not taken yet dropped, so that the sequence finds room.
// Async-signal-safe.
void WriteGiveBack(int fd, const char* sequence, size_t length);

}  // namespace terminal_signals
