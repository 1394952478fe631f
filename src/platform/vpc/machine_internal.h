// What the virtual PC's own files share; not for the program or the hosts.
#pragma once

#include <cstdint>
#include <memory>

#include "machine.h"
#include "platform/far_memory.h"

// EndProcess unwinds to RunProgram with this.
struct ProcessEnded {
  uint8_t exit_code;
};

// A fault of the virtual PC itself: the program used it in a way no PC would survive.
struct MachineFault {
  const char* what;
};

void SetInterruptVector(Machine& machine, uint8_t number, FarAddress address);
// INT 10h AH=00h on a given machine (also the machine's power-on state).
void BiosSetVideoModeOn(Machine& machine, uint8_t mode);
// The BIOS teletype service: one character at the page-0 cursor, which advances.
void TeletypeOutput(Machine& machine, uint8_t character);
// The drive table and current directories from the settings.
void InitialiseDos(Machine& machine);
// Host memory of an XMS block, zero-filled; null when the host has none. The last owner's
// release gives it back.
std::shared_ptr<uint8_t> AllocateXmsBytes(uint32_t size_kb);
