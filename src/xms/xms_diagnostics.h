// The French screens of extended-memory problems.
#pragma once

#include "platform/counted_string.h"

// Returns only when an XMS driver is present and free extended memory is not zero; otherwise
// shows its advice screen and ends the process with exit code 8.
void XmsRequireDriver();
// The French text of XmsLastError.
CountedString XmsErrorText();
// Returns when XmsLastError is 0; otherwise the failure report, the wait, the free of the
// block and exit code 1.
void XmsCheck(const CountedString& action);
