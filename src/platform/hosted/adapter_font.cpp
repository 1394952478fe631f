// Placeholder until the generated font table replaces it.
#include "adapter_font.h"

const uint8_t kAdapterFont[4096] = {};
