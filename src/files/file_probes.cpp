#include "files/file_probes.h"

void InitFileProbes() {}
bool FileExists(const CountedString&) { return false; }
int32_t ProbeFileSize(const CountedString&) { return -2; }
uint8_t OpenWithDefaultExtension(DosFile&, uint8_t, CountedString&, const CountedString&) { return 2; }
void AddDefaultExtension(CountedString&, const CountedString&) {}
