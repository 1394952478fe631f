#include "files/path_checks.h"

CountedString DirectoryPart(const CountedString&) { return CountedString{}; }
CountedString FirstMissingDirectory(const CountedString&) { return CountedString{}; }
