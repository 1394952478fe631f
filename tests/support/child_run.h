// A whole run of the program in a child process: a run that hangs is stopped after a time limit
// and reported, a run that crashes takes only the child with it, and a run may take another
// user's identity. The child sends back what the checks need of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless_host.h"
#include "machine.h"

struct ChildRun {
  bool reported = false;          // the child sent its report
  std::string failure;            // why it did not: time limit, signal, exit
  bool identity_refused = false;  // the child could not become the user asked for
  int exit_code = 0;
  bool input_exhausted = false;
  std::string internal_error;
  std::vector<std::string> frames;  // the glyphs of each frame, the 25 rows joined
  std::string final_screen;
  uint64_t xms_blocks_at_end = 0;
  int64_t leaked_descriptors = 0;  // host files left open by the run
  // The first pass's figures and the view it chose, as the program left them.
  uint32_t line_count = 0;
  uint32_t total_rows = 0;
  uint8_t view_mode = 0;
};

// Limits the child sets itself for the run alone (they are lifted again for its report).
struct ChildLimits {
  std::optional<uint64_t> address_space_growth;  // bytes its address space may grow by in the run
  std::optional<uint64_t> processes;             // RLIMIT_NPROC: processes and threads of its user
};

// Runs the program in a child through the headless host, as the user nobody when asked and
// started as root, within `limits`, and waits at most `seconds` for its report.
ChildRun RunInChild(const MachineSettings& settings, const Script& script, int seconds, bool as_nobody = false,
                    const ChildLimits& limits = {});
