// Host memory for the XMS driver's blocks. Small blocks come from the heap. Large ones are
// mapped on their own, asked for huge pages, and populated by threads of their own from the
// start while the program writes into them from the start too: the host's zeroing of fresh
// pages, the largest single cost of a screen image, then runs mostly beside the program's
// writes instead of inside each first write.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "host_memory.h"
#include "host_threads.h"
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
  MappedBlock(std::shared_ptr<uint8_t> memory, size_t bytes)
      : memory_(std::move(memory)), base_(memory_.get()), bytes_(bytes) {
    for (std::thread& t : populators_) t = ThreadWithoutSignals([this] { Populate(); });
  }
  ~MappedBlock() {
    next_step_.store(bytes_, std::memory_order_relaxed);
    for (std::thread& t : populators_) t.join();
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

  const std::shared_ptr<uint8_t> memory_;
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
  std::shared_ptr<uint8_t> memory = MapLargeMemory(bytes);
  if (memory == nullptr) return nullptr;
  auto block = std::make_shared<MappedBlock>(std::move(memory), bytes);
  return std::shared_ptr<uint8_t>(block, block->base());
}
