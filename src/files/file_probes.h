// File probes: existence, size, and the open with a default extension.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr uint8_t kReadAccess = 0;  // the OpenMode of a read-only open

void InitFileProbes();  // nothing to set (probes, path checks and DOS error texts)
bool FileExists(const CountedString& name);
int32_t ProbeFileSize(const CountedString& name);  // bytes, or minus the result code
uint8_t OpenWithDefaultExtension(DosFile& file, uint8_t mode, CountedString& name,
                                 const CountedString& default_extension);
void AddDefaultExtension(CountedString& name, const CountedString& extension);
