// A host connects the virtual PC to the world: it presents the screen and feeds keys and mouse
// buttons. The machine calls it whenever the program polls for input and finds none, and when
// the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

class Machine;
struct ScreenState;

class Host {
 public:
  virtual ~Host() = default;
  // The program polls for input and finds none. Present the screen, then deliver whatever input
  // has come (Machine::PushKey, Machine::SetMouseButton). It may wait for input: the program
  // polls only while it waits for a key or a click.
  // A host with no more input to give throws InputExhausted.
  virtual void Idle(Machine& machine) = 0;
  // Bytes the program wrote to standard output while it is redirected.
  virtual void RedirectedOutput(const uint8_t* bytes, size_t count) = 0;
  // The process ended with this exit code; `machine` shows its last screen.
  virtual void Ended(Machine& machine, int exit_code) = 0;
};
