// The adapter's own font: the generated code page 850 font, which the viewer's font is based on.
#include "adapter_font.h"

const uint8_t kAdapterFont[4096] = {
#include "fontdata/cp850_8x16.inc"
};
