// The XMS driver of the virtual PC: one linear space of extended memory in KB, handed out
// first-fit in blocks with 16-bit handles, and the block move between blocks and conventional
// memory. Error codes are those of the eXtended Memory Specification.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kNotEnoughMemory = 0xA0;
constexpr uint8_t kNoHandles = 0xA1;
constexpr uint8_t kInvalidHandle = 0xA2;
constexpr uint8_t kInvalidSourceHandle = 0xA3;
constexpr uint8_t kInvalidSourceOffset = 0xA4;
constexpr uint8_t kInvalidDestHandle = 0xA5;
constexpr uint8_t kInvalidDestOffset = 0xA6;
constexpr uint8_t kInvalidLength = 0xA7;
constexpr size_t kHandleCount = 32;

void Fail(XmsRegisters& r, uint8_t code) {
  r.ax = 0;
  r.bx = static_cast<uint16_t>((r.bx & 0xFF00) | code);
}

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

XmsBlock* FindBlock(Machine& m, uint16_t handle) {
  for (XmsBlock& block : m.xms_blocks)
    if (block.handle == handle) return &block;
  return nullptr;
}

// The free gaps of the linear space; calls `visit(start_kb, size_kb)` for each.
template <typename Visit>
void ForEachGap(Machine& m, Visit visit) {
  std::vector<XmsBlock> blocks = m.xms_blocks;
  std::sort(blocks.begin(), blocks.end(), [](const XmsBlock& a, const XmsBlock& b) { return a.start_kb < b.start_kb; });
  uint32_t at = 0;
  for (const XmsBlock& block : blocks) {
    if (block.start_kb > at) visit(at, block.start_kb - at);
    at = block.start_kb + block.size_kb;
  }
  if (m.settings.xms_total_kb > at) visit(at, m.settings.xms_total_kb - at);
}

// Resolves one side of a move to host bytes, or gives the error code.
uint8_t ResolveSide(Machine& m, uint16_t handle, uint32_t offset, uint32_t length, uint8_t bad_handle,
                    uint8_t bad_offset, uint8_t*& out) {
  if (handle == 0) {
    uint32_t linear = (offset >> 16) * 16u + (offset & 0xFFFFu);
    if (linear >= kMemoryBytes) return bad_offset;
    // 64-bit sum: a length near 4 GB must not wrap past the end of memory.
    if (linear + static_cast<uint64_t>(length) > kMemoryBytes) return kInvalidLength;
    out = &m.memory[linear];
    return 0;
  }
  XmsBlock* block = FindBlock(m, handle);
  if (block == nullptr) return bad_handle;
  uint64_t size = static_cast<uint64_t>(block->size_kb) * 1024;
  if (offset > size) return bad_offset;
  if (offset + static_cast<uint64_t>(length) > size) return kInvalidLength;
  out = block->bytes + offset;
  return 0;
}

void Move(Machine& m, XmsRegisters& r) {
  if (r.ds_si == nullptr) throw MachineFault{"XMS move without a move structure in DS:SI"};
  const uint8_t* record = static_cast<const uint8_t*>(r.ds_si);
  uint32_t length = Read32(record);
  uint16_t source_handle = Read16(record + 4);
  uint32_t source_offset = Read32(record + 6);
  uint16_t dest_handle = Read16(record + 10);
  uint32_t dest_offset = Read32(record + 12);
  if (length % 2 != 0) return Fail(r, kInvalidLength);
  uint8_t* source = nullptr;
  uint8_t* dest = nullptr;
  if (uint8_t e = ResolveSide(m, source_handle, source_offset, length, kInvalidSourceHandle, kInvalidSourceOffset, source)) return Fail(r, e);
  if (uint8_t e = ResolveSide(m, dest_handle, dest_offset, length, kInvalidDestHandle, kInvalidDestOffset, dest)) return Fail(r, e);
  if (length > 0) std::memmove(dest, source, length);
  r.ax = 1;
  r.bx &= 0xFF00;
}

}  // namespace

// Large blocks are mapped on their own and asked for huge pages: a screen image of tens of MB
// then costs a few hundred page faults instead of thousands. Small ones come from the heap.
constexpr size_t kMappedBlockBytes = 2u << 20;

uint8_t* AllocateXmsBytes(uint32_t size_kb) {
  size_t bytes = size_kb ? static_cast<size_t>(size_kb) * 1024u : 1u;
  if (bytes < kMappedBlockBytes) return static_cast<uint8_t*>(std::calloc(bytes, 1));
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

void ReleaseXmsBytes(XmsBlock& block) {
  size_t bytes = block.size_kb ? static_cast<size_t>(block.size_kb) * 1024u : 1u;
  if (bytes < kMappedBlockBytes) std::free(block.bytes);
  else munmap(block.bytes, bytes);
  block.bytes = nullptr;
}

uint8_t XmsInstallCheck() { return CurrentMachine->settings.xms_installed ? 0x80 : 0x00; }

FarAddress XmsControlFunction() {
  if (!CurrentMachine->settings.xms_installed) throw MachineFault{"INT 2Fh 4310h without an XMS driver"};
  return MakeFarAddress(kXmsEntryLinear >> 4, 0);
}

void XmsDriverCall(FarAddress entry_point, XmsRegisters& r) {
  Machine& m = *CurrentMachine;
  if (!m.settings.xms_installed || entry_point != MakeFarAddress(kXmsEntryLinear >> 4, 0))
    throw MachineFault{"far call to an address that holds no XMS driver"};
  uint8_t function = static_cast<uint8_t>(r.ax >> 8);
  uint32_t call = function < 16 ? ++m.xms_calls[function] : 0;
  if (function == m.settings.xms_fail_function && m.settings.xms_fail_function != 0 &&
      call == m.settings.xms_fail_call) {
    if (function == 0x08) r.dx = 0;
    return Fail(r, m.settings.xms_fail_code);
  }
  switch (function) {
    case 0x08: {
      uint32_t total = 0, largest = 0;
      ForEachGap(m, [&](uint32_t, uint32_t size) {
        total += size;
        largest = std::max(largest, size);
      });
      r.ax = static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
      r.dx = static_cast<uint16_t>(std::min<uint32_t>(total, 0xFFFF));
      r.bx = static_cast<uint16_t>((r.bx & 0xFF00) | (total == 0 ? kNotEnoughMemory : 0));
      return;
    }
    case 0x09: {
      if (m.xms_blocks.size() >= kHandleCount) return Fail(r, kNoHandles);
      uint32_t size_kb = r.dx;
      bool found = false;
      uint32_t start = 0;
      ForEachGap(m, [&](uint32_t gap_start, uint32_t gap_size) {
        if (!found && gap_size >= size_kb) {
          found = true;
          start = gap_start;
        }
      });
      if (!found) return Fail(r, kNotEnoughMemory);
      // Handles count up from 1, skip 0 on wrapping and never repeat one still in use.
      uint16_t handle = m.xms_next_handle;
      while (handle == 0 || FindBlock(m, handle) != nullptr) ++handle;
      m.xms_next_handle = static_cast<uint16_t>(handle + 1);
      uint8_t* bytes = AllocateXmsBytes(size_kb);
      if (bytes == nullptr) return Fail(r, kNotEnoughMemory);
      m.xms_blocks.push_back({handle, start, size_kb, bytes});
      r.ax = 1;
      r.dx = handle;
      return;
    }
    case 0x0A: {
      for (size_t i = 0; i < m.xms_blocks.size(); ++i) {
        if (m.xms_blocks[i].handle != r.dx) continue;
        ReleaseXmsBytes(m.xms_blocks[i]);
        m.xms_blocks.erase(m.xms_blocks.begin() + static_cast<long>(i));
        r.ax = 1;
        return;
      }
      return Fail(r, kInvalidHandle);
    }
    case 0x0B:
      return Move(m, r);
    default:
      return Fail(r, 0x80);  // the function does not exist
  }
}
