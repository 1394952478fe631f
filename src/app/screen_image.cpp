#include "app/viewer.h"

void BuildScreenImage() {}
