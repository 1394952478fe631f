#include "app/viewer.h"
#include "platform/platform.h"

uint8_t ViewMode MODULE_STATE;
uint16_t MaxWidth MODULE_STATE;
uint32_t LineCount MODULE_STATE;
bool WesternText MODULE_STATE;
int32_t XmsBlockKb MODULE_STATE;

void MeasureText() {}
