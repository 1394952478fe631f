// The XMS client: a thin layer over the driver's control function. Every call loads AH with the
// function number, makes the far call and keeps BL, the driver's error byte, in XmsLastError.
// An XMS 3.0 driver is asked for free memory and blocks with the 32-bit functions, whose sizes
// go past the 65,535 KB of the 16-bit ones; an older driver with the 16-bit ones.
#include "xms/xms_client.h"

#include "platform/platform.h"

FarAddress XmsEntryPoint MODULE_STATE;
uint8_t XmsLastError MODULE_STATE;
XmsMoveRecordType XmsMoveRecord MODULE_STATE;
uint16_t XmsHandle MODULE_STATE;

namespace {

constexpr uint8_t kInstalled = 0x80;

struct {
  bool wide;  // the driver is XMS 3.0 or later
} client MODULE_STATE;

// One far call with AH = function; BL starts at 0 so that a driver that leaves it alone on
// success reads as no error.
XmsRegisters CallDriver(uint8_t function, uint32_t edx, const void* ds_si) {
  XmsRegisters registers{};
  registers.eax = static_cast<uint32_t>(function) << 8;
  registers.edx = edx;
  registers.ds_si = ds_si;
  XmsDriverCall(XmsEntryPoint, registers);
  return registers;
}

uint8_t ErrorByte(const XmsRegisters& registers) { return static_cast<uint8_t>(registers.ebx); }

// Functions that answer AX = 1 on success: success clears the error, failure keeps BL.
bool Succeeded(const XmsRegisters& registers) {
  bool ok = static_cast<uint16_t>(registers.eax) == 1;
  XmsLastError = ok ? 0 : ErrorByte(registers);
  return ok;
}

}  // namespace

void InitXmsClient() {}

// Function 00h gives the version in AX and has no error byte: XmsLastError stays as it is. A
// driver that fails it answers AX = 0 and is taken for an older one.
bool XmsDetect() {
  if (XmsInstallCheck() != kInstalled) return false;
  XmsEntryPoint = XmsControlFunction();
  client.wide = static_cast<uint16_t>(CallDriver(kXmsGetVersion, 0, nullptr).eax) >= kXmsFirstWideVersion;
  return true;
}

// DX (EDX) is the total of all free memory; AX (EAX), the largest free block, is not what
// callers need.
uint32_t XmsQueryFree() {
  XmsRegisters registers = CallDriver(client.wide ? kXmsQueryAnyFree : kXmsQueryFree, 0, nullptr);
  XmsLastError = ErrorByte(registers);
  return client.wide ? registers.edx : static_cast<uint16_t>(registers.edx);
}

// The handle comes back in DX with either function.
uint16_t XmsAllocate(uint32_t size_kb) {
  XmsRegisters registers = client.wide ? CallDriver(kXmsAllocateAny, size_kb, nullptr)
                                       : CallDriver(kXmsAllocate, static_cast<uint16_t>(size_kb), nullptr);
  return Succeeded(registers) ? static_cast<uint16_t>(registers.edx) : 0;
}

void XmsFree(uint16_t handle) { Succeeded(CallDriver(kXmsFree, handle, nullptr)); }

void XmsMove(const XmsMoveRecordType* record) { Succeeded(CallDriver(kXmsMove, 0, record)); }

uint32_t XmsRealAddress(const void* data) { return RealAddressOf(data); }
