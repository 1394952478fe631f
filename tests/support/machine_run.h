// Runs of the program, or of single modules, on a fresh virtual PC through the headless host.
#pragma once

#include <functional>

#include "headless_host.h"
#include "machine.h"

// One whole run of the program through the headless host.
HeadlessRun RunHeadless(const MachineSettings& settings, const Script& script = Script());

// Runs `program` in place of the whole program on a fresh machine through the headless host:
// module state cleared, no module initialised. The run's outcome and screens as RunHeadless.
HeadlessRun RunOnMachine(const MachineSettings& settings, const std::function<void()>& program,
                         const Script& script = Script());
