// Path checks: the directory part of a name, and the walk that finds its first missing part.
#pragma once

#include "platform/counted_string.h"

CountedString DirectoryPart(const CountedString& name);
// Empty when every component exists; otherwise the walked prefix up to and including the
// first missing component, each followed by a backslash.
CountedString FirstMissingDirectory(const CountedString& path);
