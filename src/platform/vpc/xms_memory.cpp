// Host memory for the XMS driver's blocks. Small blocks come from the heap. Large ones are
// mapped on their own and populated by helper threads from the start while the program writes
// into them from the start too: the host's zeroing of fresh pages, the largest single cost of a
// screen image, then runs mostly beside the program's writes instead of inside each first
// write. Where no helper thread starts, or the host cannot populate pages, the program's own
// writes fault the pages in, with the same bytes.
//
// The choice was measured on the 20,000,000 bytes of prose in interleaved rounds of the
// benchmark's viewer timings (tools/bench_viewers.py), on 2 cores and on 15, back to back and
// after a rest of 3 s: the host's own page size (huge pages where it has them at hand) with two
// helpers, or one on two cores, came first in every state. Asking for huge pages made each
// fault wait for the host to assemble one (about twice as slow); no helper, or four, came later.
// Faulting in ahead, from the program's first read of a text, a mapping of the least image that
// text can make (36 MB of the 65 MB there), which the block then took and grew, lost too: the
// helper beside the measuring pass slowed it by 4-11 ms, and the rendering pass, whose own work
// the two helpers already keep up with, gained about 2 ms. Medians of the first screen came at
// 0.95-1.19x those of populating from the allocation on 15 cores, and 0.94-1.43x on 2.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "host_memory.h"
#include "host_threads.h"
#include "machine_internal.h"

namespace {

constexpr size_t kMappedBlockBytes = 2u << 20;
#if defined(MADV_POPULATE_WRITE)
constexpr size_t kPopulateStep = 2u << 20;
// At most this many, and never more than the cores the process may use beside its own.
constexpr unsigned kPopulatingThreads = 2;
#endif

// A mapped block and the helper threads that populate it, step by step in order from its
// start. They stop and are joined before the mapping goes.
class MappedBlock {
 public:
  MappedBlock(std::shared_ptr<uint8_t> memory, size_t bytes)
      : memory_(std::move(memory)), base_(memory_.get()), bytes_(bytes) {
#if defined(MADV_POPULATE_WRITE)
    populators_.Start(std::min(kPopulatingThreads, HelperThreadsAvailable()), Populate, this);
#endif
  }
  ~MappedBlock() {
    next_step_.store(bytes_, std::memory_order_relaxed);
    populators_.Join();
  }
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;

  uint8_t* base() const { return base_; }

 private:
#if defined(MADV_POPULATE_WRITE)
  // Faults the pages in writable without touching their contents, so that the program's own
  // writes, wherever they are, stay as they are.
  static void Populate(void* context) {
    MappedBlock& block = *static_cast<MappedBlock*>(context);
    for (;;) {
      size_t at = block.next_step_.fetch_add(kPopulateStep, std::memory_order_relaxed);
      if (at >= block.bytes_) return;
      if (madvise(block.base_ + at, std::min(kPopulateStep, block.bytes_ - at), MADV_POPULATE_WRITE) != 0) return;
    }
  }
#endif

  const std::shared_ptr<uint8_t> memory_;
  uint8_t* const base_;
  const size_t bytes_;
  std::atomic<size_t> next_step_{0};
  HelperThreads populators_;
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
