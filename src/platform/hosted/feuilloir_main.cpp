// feuilloir FILE: the program on the virtual PC, shown in the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "headless_host.h"
#include "machine.h"

int main(int argc, char** argv) {
  MachineSettings settings;
  for (int i = 1; i < argc; ++i) settings.arguments.push_back(argv[i]);
  // Until the terminal host exists, run without input and report the outcome.
  HeadlessRun run = RunHeadless(settings);
  return run.outcome.exit_code < 0 ? 125 : run.outcome.exit_code;
}
