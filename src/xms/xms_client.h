// The XMS client: detection, free memory, one block, and the block move. It never reports:
// each call leaves the driver's verdict in XmsLastError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/far_memory.h"

// The Extended Memory Move Structure: 16 bytes, little-endian, packed.
struct __attribute__((packed)) XmsMoveRecordType {
  uint32_t Length;
  uint16_t SourceHandle;
  uint32_t SourceOffset;
  uint16_t DestHandle;
  uint32_t DestOffset;
};
static_assert(sizeof(XmsMoveRecordType) == 16, "the XMS move structure is 16 bytes");
static_assert(offsetof(XmsMoveRecordType, SourceHandle) == 4 &&
                  offsetof(XmsMoveRecordType, SourceOffset) == 6 &&
                  offsetof(XmsMoveRecordType, DestHandle) == 10 &&
                  offsetof(XmsMoveRecordType, DestOffset) == 12,
              "the XMS move structure's fields lie without gaps");

extern FarAddress XmsEntryPoint;
extern uint8_t XmsLastError;
extern XmsMoveRecordType XmsMoveRecord;
extern uint16_t XmsHandle;  // the scroll view's block, 0 when none

void InitXmsClient();  // nothing to set
// INT 2Fh 4300h answers 80h; keeps the entry point and the driver's version (function 00h).
bool XmsDetect();
// Total free KB: EDX of function 88h from XMS 3.0 on, else DX of 08h; BL into XmsLastError.
uint32_t XmsQueryFree();
// The handle, 0 on failure: function 89h with the size in EDX from XMS 3.0 on, else 09h with
// DX, which holds no more than the 65,535 KB that 08h can report free.
uint16_t XmsAllocate(uint32_t size_kb);
void XmsFree(uint16_t handle);
void XmsMove(const XmsMoveRecordType* record);
uint32_t XmsRealAddress(const void* data);  // segment:offset of data-segment memory
