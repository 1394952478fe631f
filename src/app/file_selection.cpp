#include "app/viewer.h"
#include "platform/platform.h"

CountedString FileName MODULE_STATE;

void SelectFile() {}
