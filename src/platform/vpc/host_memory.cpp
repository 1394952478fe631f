#include "host_memory.h"

#if defined(__EMSCRIPTEN__)
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// WebAssembly has no mapping of its own: the block comes from the heap. The heap's break only
// ever rises (its allocator never gives memory back) and no byte above it has been written
// since the memory was made or grown, both of which give zero pages; so only the part of the
// block that lies below the break as it was before the allocation is cleared, and a block
// taken from fresh memory is never touched here at all.
std::shared_ptr<uint8_t> MapLargeMemory(size_t bytes) {
  uint8_t* const fresh = static_cast<uint8_t*>(sbrk(0));
  uint8_t* p = static_cast<uint8_t*>(std::malloc(bytes));
  if (p == nullptr) return nullptr;
  if (p < fresh) std::memset(p, 0, std::min(bytes, static_cast<size_t>(fresh - p)));
  return std::shared_ptr<uint8_t>(p, std::free);
}
#else
#include <sys/mman.h>

std::shared_ptr<uint8_t> MapLargeMemory(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(p), [bytes](uint8_t* q) { munmap(q, bytes); });
}
#endif
