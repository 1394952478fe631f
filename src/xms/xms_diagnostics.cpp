#include "xms/xms_diagnostics.h"

void XmsRequireDriver() {}
CountedString XmsErrorText() { return CountedString{}; }
void XmsCheck(const CountedString&) {}
