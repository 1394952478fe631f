// The host's own options, `feuilloir --help` and `feuilloir --version`: answered in French on
// standard output before the terminal is touched, so they work from a script or a pipe too.
#pragma once

#include <optional>

// When the command line is exactly one host option, prints its answer and gives the exit code
// (0, or 125 when standard output cannot take it); any other command line is the program's,
// and nothing is given.
std::optional<int> AnswerHostOption(int argc, char** argv);
