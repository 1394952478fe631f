// The hosts' clock for their waits: milliseconds of the monotonic clock.
#pragma once

#include <time.h>

#include <cstdint>

inline int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
