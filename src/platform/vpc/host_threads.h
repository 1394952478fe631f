// Threads of the virtual PC's own (populating memory, converting a text) leave every signal to
// the host's main thread: they start with all signals blocked.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

template <typename Work>
std::thread ThreadWithoutSignals(Work&& work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread(std::forward<Work>(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}
