// The XMS driver of the virtual PC: one linear space of extended memory in KB, handed out
// first-fit in blocks with 16-bit handles, and the block move between blocks and conventional
// memory. An XMS 3.0 driver by default, with the 32-bit query and allocation (88h, 89h) beside
// the 16-bit ones; set to an earlier version it refuses those two as a 2.0 driver does. Error
// codes are those of the eXtended Memory Specification.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "machine_internal.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kDriverRevision = 0x0100;

constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kNotEnoughMemory = 0xA0;
constexpr uint8_t kNoHandles = 0xA1;
constexpr uint8_t kInvalidHandle = 0xA2;
constexpr uint8_t kInvalidSourceHandle = 0xA3;
constexpr uint8_t kInvalidSourceOffset = 0xA4;
constexpr uint8_t kInvalidDestHandle = 0xA5;
constexpr uint8_t kInvalidDestOffset = 0xA6;
constexpr uint8_t kInvalidLength = 0xA7;
constexpr size_t kHandleCount = 32;

// The 16-bit functions answer in AX, BX and DX and leave the upper halves as the caller had them.
void SetLow16(uint32_t& reg, uint32_t value) { reg = (reg & 0xFFFF0000u) | (value & 0xFFFFu); }
void SetBl(XmsRegisters& r, uint8_t code) { r.ebx = (r.ebx & 0xFFFFFF00u) | code; }

void Fail(XmsRegisters& r, uint8_t code) {
  SetLow16(r.eax, 0);
  SetBl(r, code);
}

void Succeed(XmsRegisters& r) {
  SetLow16(r.eax, 1);
  SetBl(r, 0);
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
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // start and size in KB, by start
  for (const XmsBlock& block : m.xms_blocks) blocks.push_back({block.start_kb, block.size_kb});
  std::sort(blocks.begin(), blocks.end());
  uint32_t at = 0;
  for (auto [start_kb, size_kb] : blocks) {
    if (start_kb > at) visit(at, start_kb - at);
    at = start_kb + size_kb;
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
  out = block->bytes.get() + offset;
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
  Succeed(r);
}

// Free memory: the largest gap and the total of all gaps, in KB.
struct FreeKb {
  uint32_t largest = 0, total = 0;
};
FreeKb QueryFree(Machine& m) {
  FreeKb free;
  ForEachGap(m, [&](uint32_t, uint32_t size) {
    free.total += size;
    free.largest = std::max(free.largest, size);
  });
  return free;
}

// A block of `size_kb` in the first gap that holds it; the handle in DX.
void Allocate(Machine& m, XmsRegisters& r, uint32_t size_kb) {
  if (m.xms_blocks.size() >= kHandleCount) return Fail(r, kNoHandles);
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
  std::shared_ptr<uint8_t> bytes = AllocateXmsBytes(size_kb);
  if (bytes == nullptr) return Fail(r, kNotEnoughMemory);
  m.xms_blocks.push_back({handle, start, size_kb, std::move(bytes)});
  Succeed(r);
  SetLow16(r.edx, handle);
}

void Free(Machine& m, XmsRegisters& r) {
  uint16_t handle = static_cast<uint16_t>(r.edx);
  for (size_t i = 0; i < m.xms_blocks.size(); ++i) {
    if (m.xms_blocks[i].handle != handle) continue;
    m.xms_blocks.erase(m.xms_blocks.begin() + static_cast<long>(i));
    return Succeed(r);
  }
  Fail(r, kInvalidHandle);
}

}  // namespace

uint8_t XmsInstallCheck() {
  const MachineSettings& settings = CurrentMachine->settings;
  return settings.xms_installed ? 0x80 : settings.xms_absent_answer;
}

FarAddress XmsControlFunction() {
  if (!CurrentMachine->settings.xms_installed) throw MachineFault{"INT 2Fh 4310h without an XMS driver"};
  return MakeFarAddress(kXmsEntryLinear >> 4, 0);
}

void XmsDriverCall(FarAddress entry_point, XmsRegisters& r) {
  Machine& m = *CurrentMachine;
  if (!m.settings.xms_installed || entry_point != MakeFarAddress(kXmsEntryLinear >> 4, 0))
    throw MachineFault{"far call to an address that holds no XMS driver"};
  const uint8_t function = static_cast<uint8_t>(r.eax >> 8);
  const uint32_t call = ++m.xms_calls[function];
  const bool wide = m.settings.xms_version >= kXmsFirstWideVersion;
  if (m.settings.xms_fail_code != 0 && function == m.settings.xms_fail_function &&
      call == m.settings.xms_fail_call) {
    // A failed query reports no memory, as the driver does when none is free.
    if (function == kXmsQueryFree) SetLow16(r.edx, 0);
    if (function == kXmsQueryAnyFree) r.eax = r.edx = 0;
    return Fail(r, m.settings.xms_fail_code);
  }
  switch (function) {
    case kXmsGetVersion:
      SetLow16(r.eax, m.settings.xms_version);
      SetLow16(r.ebx, kDriverRevision);
      SetLow16(r.edx, 0);  // no high memory area
      return;
    case kXmsQueryFree: {
      FreeKb free = QueryFree(m);
      SetLow16(r.eax, std::min<uint32_t>(free.largest, 0xFFFF));
      SetLow16(r.edx, std::min<uint32_t>(free.total, 0xFFFF));
      return SetBl(r, free.total == 0 ? kNotEnoughMemory : 0);
    }
    case kXmsQueryAnyFree: {
      if (!wide) return Fail(r, kNotImplemented);
      FreeKb free = QueryFree(m);
      r.eax = free.largest;
      r.edx = free.total;
      return SetBl(r, free.total == 0 ? kNotEnoughMemory : 0);
    }
    case kXmsAllocate:
      return Allocate(m, r, static_cast<uint16_t>(r.edx));
    case kXmsAllocateAny:
      if (!wide) return Fail(r, kNotImplemented);
      return Allocate(m, r, r.edx);
    case kXmsFree:
      return Free(m, r);
    case kXmsMove:
      return Move(m, r);
    default:
      return Fail(r, kNotImplemented);
  }
}
