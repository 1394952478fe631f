#include "machine_run.h"

#include "platform/platform.h"

HeadlessRun RunHeadless(const MachineSettings& settings, const Script& script) {
  return RunHeadlessEntry(settings, ProgramMain, script);
}

namespace {
const std::function<void()>* machine_program = nullptr;
void RunMachineProgram() { (*machine_program)(); }
}  // namespace

HeadlessRun RunOnMachine(const MachineSettings& settings, const std::function<void()>& program,
                         const Script& script) {
  const std::function<void()>* previous = machine_program;
  machine_program = &program;
  HeadlessRun run = RunHeadlessEntry(settings, RunMachineProgram, script);
  machine_program = previous;
  return run;
}
