#include "app/viewer.h"

void RunWindowView() {}
