// The virtual PC's helper threads (populating memory, converting a text). They are only a
// speed-up: a user starts as many as it would like, does its work with those that started
// (none in a build without threads, or when the host refuses one), and gets the same result.
// One of two files implements this: threads/posix_threads.cpp or threads/no_threads.cpp, as
// the build's FEUILLOIR_THREADS option chooses.
#pragma once

constexpr unsigned kMostHelperThreads = 16;

// How many helper threads can run beside the calling thread: the cores the process may run on,
// less the caller's own, at most kMostHelperThreads; 0 in a build without threads.
unsigned HelperThreadsAvailable();
// How many helper threads of the process are doing their work now.
unsigned HelperThreadsRunning();

// A group of helper threads, all running the same work(context) with every signal blocked
// (signals are the host's main thread's). They are waited for by Join, or when the group goes.
class HelperThreads {
 public:
  using Work = void (*)(void* context);
  HelperThreads() = default;
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads() { Join(); }

  // Starts up to `count` threads (within kMostHelperThreads in all); how many started. A group
  // runs one work: a later call, after Join, may give another.
  unsigned Start(unsigned count, Work work, void* context);
  void Join();
  unsigned started() const { return started_; }

 private:
  static void* Run(void* group);

  Work work_ = nullptr;
  void* context_ = nullptr;
  unsigned started_ = 0;
  unsigned long handles_[kMostHelperThreads] = {};
};
