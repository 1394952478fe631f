// The VGA adapter's own 8x16 font of code page 850, which every mode set brings back.
#pragma once

#include <cstdint>

extern const uint8_t kAdapterFont[4096];
