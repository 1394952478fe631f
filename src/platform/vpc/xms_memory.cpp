// Host memory for the XMS driver's blocks. Small blocks come from the heap. Large ones are
// mapped on their own, asked for huge pages, and populated by threads of their own from the
// start while the program writes into them from the start too: the host's zeroing of fresh
// pages, the largest single cost of a screen image, then runs mostly beside the program's
// writes instead of inside each first write.
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "machine_internal.h"

namespace {

constexpr size_t kMappedBlockBytes = 2u << 20;
constexpr size_t kPopulateStep = 2u << 20;  // one huge page per call
// Fresh pages that come from a hypervisor fault in faster several at a time.
constexpr int kPopulatingThreads = 4;

// A mapped block and the threads that populate it, step by step in order from its start. They
// stop and are joined before the mapping goes.
class MappedBlock {
 public:
  MappedBlock(uint8_t* base, size_t bytes) : base_(base), bytes_(bytes) {
    // Signals stay with the host's threads: the populating threads block them all.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (std::thread& t : populators_) t = std::thread([this] { Populate(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~MappedBlock() {
    next_step_.store(bytes_, std::memory_order_relaxed);
    for (std::thread& t : populators_) t.join();
    munmap(base_, bytes_);
  }
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;

  uint8_t* base() const { return base_; }

 private:
  // Faults the pages in writable without touching their contents, so that the program's own
  // writes, wherever they are, stay as they are.
  void Populate() {
    for (;;) {
      size_t at = next_step_.fetch_add(kPopulateStep, std::memory_order_relaxed);
      if (at >= bytes_) return;
      if (madvise(base_ + at, std::min(kPopulateStep, bytes_ - at), MADV_POPULATE_WRITE) != 0) return;
    }
  }

  uint8_t* const base_;
  const size_t bytes_;
  std::atomic<size_t> next_step_{0};
  std::thread populators_[kPopulatingThreads];
};

}  // namespace

std::shared_ptr<uint8_t> AllocateXmsBytes(uint32_t size_kb) {
  size_t bytes = size_kb ? static_cast<size_t>(size_kb) * 1024u : 1u;
  if (bytes < kMappedBlockBytes) {
    uint8_t* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    return p == nullptr ? nullptr : std::shared_ptr<uint8_t>(p, std::free);
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);
  auto block = std::make_shared<MappedBlock>(static_cast<uint8_t*>(p), bytes);
  return std::shared_ptr<uint8_t>(block, block->base());
}
