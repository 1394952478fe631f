#include "app/viewer.h"

void RunScrollView() {}
