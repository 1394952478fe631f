// Helper threads in a build without threads: none ever starts, and each user does its work on
// the calling thread.
#include "host_threads.h"

unsigned HelperThreadsAvailable() { return 0; }

unsigned HelperThreadsRunning() { return 0; }

void* HelperThreads::Run(void*) { return nullptr; }

unsigned HelperThreads::Start(unsigned, Work, void*) { return 0; }

void HelperThreads::Join() {
  (void)work_, (void)context_, (void)handles_;
  started_ = 0;
}
