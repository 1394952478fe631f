// Helper threads over POSIX threads, each with a small stack of its own: their work needs
// little, and under a tight limit on the address space they then still start. They run on the
// cores the process may use less the one the starting thread is on, when there is another: a
// helper that starts on the program's core (where the host first puts a new thread) otherwise
// slows the program down until the host moves one of them, sometimes for the whole run.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>

#include "host_threads.h"

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "a thread's handle fits its slot");

namespace {
constexpr size_t kStackBytes = 256u << 10;
std::atomic<unsigned> running{0};
}  // namespace

unsigned HelperThreadsAvailable() {
  cpu_set_t cores;
  unsigned count = 1;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) count = static_cast<unsigned>(CPU_COUNT(&cores));
  if (count <= 1) return 0;
  return count - 1 < kMostHelperThreads ? count - 1 : kMostHelperThreads;
}

unsigned HelperThreadsRunning() { return running.load(std::memory_order_relaxed); }

void* HelperThreads::Run(void* group) {
  const HelperThreads& g = *static_cast<const HelperThreads*>(group);
  running.fetch_add(1, std::memory_order_relaxed);
  g.work_(g.context_);
  running.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

unsigned HelperThreads::Start(unsigned count, Work work, void* context) {
  if (started_ == 0) {
    work_ = work;
    context_ = context;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  cpu_set_t others;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof others, &others) == 0 && CPU_ISSET(here, &others) &&
      CPU_COUNT(&others) > 1) {
    CPU_CLR(here, &others);
    pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  }
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  unsigned begun = 0;
  for (; begun < count && started_ < kMostHelperThreads; ++begun) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Run, this) != 0) break;
    handles_[started_++] = static_cast<unsigned long>(thread);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  return begun;
}

void HelperThreads::Join() {
  for (unsigned k = 0; k < started_; ++k) pthread_join(static_cast<pthread_t>(handles_[k]), nullptr);
  started_ = 0;
}
