#include "xms/xms_client.h"

#include "platform/platform.h"

FarAddress XmsEntryPoint MODULE_STATE;
uint8_t XmsLastError MODULE_STATE;
XmsMoveRecordType XmsMoveRecord MODULE_STATE;
uint16_t XmsHandle MODULE_STATE;

void InitXmsClient() {}
bool XmsDetect() { return false; }
uint16_t XmsQueryFree() { return 0; }
uint16_t XmsAllocate(uint16_t) { return 0; }
void XmsFree(uint16_t) {}
void XmsMove(const XmsMoveRecordType*) {}
uint32_t XmsRealAddress(const void* data) { return RealAddressOf(data); }
