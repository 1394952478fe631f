#include "textin/splitter.h"

#include "platform/platform.h"

CountedString CurrentLine MODULE_STATE;
CountedString CarryOver MODULE_STATE;

void NextLine() {}
