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

void InitXmsClient();                // nothing to set
bool XmsDetect();                    // INT 2Fh 4300h answers 80h; keeps the entry point
uint16_t XmsQueryFree();             // total free KB (DX); BL into XmsLastError
uint16_t XmsAllocate(uint16_t size_kb);  // the handle, 0 on failure
void XmsFree(uint16_t handle);
void XmsMove(const XmsMoveRecordType* record);
uint32_t XmsRealAddress(const void* data);  // segment:offset of data-segment memory
