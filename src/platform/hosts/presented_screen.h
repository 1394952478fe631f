// The screen a host presented last: every host draws the machine's screen only when it
// differs from that one.
#pragma once

#include "machine.h"

class PresentedScreen {
 public:
  // True when `now` differs from the screen presented last, or none was since the start or
  // the last Forget; `now` is then the one presented.
  bool Changes(const ScreenState& now) {
    if (any_ && shown_.SameAs(now)) return false;
    shown_ = now;
    any_ = true;
    return true;
  }
  // The next screen is presented whatever it holds (the host's drawing was lost).
  void Forget() { any_ = false; }
  const ScreenState& screen() const { return shown_; }

 private:
  ScreenState shown_{};
  bool any_ = false;
};
