// What the program takes from the PC: DOS (INT 21h), the BIOS (INT 10h, INT 16h), the VGA ports,
// the mouse driver (INT 33h) and the XMS driver (INT 2Fh and its entry point). One contract per
// operation; the virtual PC implements them in the hosted build, src/platform/dos over the real
// machine. The file calls and the error stop are the run-time layer's (run_time.cpp), written
// once for both over each build's plain DOS functions; the command line is each build's own
// (CommandArgument: the command tail on DOS, the host's arguments on the virtual PC). Nothing
// here throws; failures come back as DOS result codes or driver error bytes.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "platform/far_memory.h"

// ---------------------------------------------------------------------------------------------
// Run time

// Module state: every module keeps its globals in records marked MODULE_STATE. The run-time
// start-up clears the whole area to zero before the module initialisations run.
#define MODULE_STATE __attribute__((used, section("feuilloir_state")))

// The program's entry, called by the run-time start-up once the state area is cleared.
void ProgramMain();

// DOS function 4Ch: ends the process with the exit code. Never returns.
[[noreturn]] void EndProcess(uint8_t exit_code);

// The run-time layer's exit procedure: a routine of the program that the stop after a failed
// checked call runs once, after its report and before the end of the process (the scroll view
// gives its extended memory back there). Null for none.
void SetErrorStopCleanup(void (*cleanup)());

// A buffer of `size` bytes in the program's data segment (conventional memory), for data whose
// real-mode address is handed to a driver. Called at most a few times per run; zero-filled.
uint8_t* ReserveDataBuffer(uint16_t size);

// The real-mode address (segment in the high word, offset in the low word) of a place in the
// program's data segment, such as a buffer from ReserveDataBuffer.
uint32_t RealAddressOf(const void* data);

// ---------------------------------------------------------------------------------------------
// DOS files and directories (INT 21h). Result codes: 0 success, DOS error codes, 100 short read,
// 150 + device error for a failing device.

// The result codes that the builds give by name.
constexpr uint8_t kDosFileNotFound = 2;
constexpr uint8_t kDosPathNotFound = 3;
constexpr uint8_t kDosTooManyOpenFiles = 4;
constexpr uint8_t kDosAccessDenied = 5;
constexpr uint8_t kDosInvalidHandle = 6;
constexpr uint8_t kDosNotEnoughMemory = 8;
constexpr uint8_t kDosInvalidDrive = 15;
constexpr uint8_t kDosNoMoreFiles = 18;
constexpr uint8_t kDosShortRead = 100;     // the run-time layer's: fewer bytes than asked for
constexpr uint8_t kDosFileNotOpen = 103;   // the run-time layer's: a call on a closed file
constexpr uint8_t kDosDriveNotReady = 152;  // 150 + device error 2
constexpr uint8_t kDosReadFault = 161;      // 150 + device error 11
constexpr uint8_t kDosGeneralFailure = 162;  // 150 + device error 12

// An untyped file of the run-time layer: its DOS handle, record size and the name it was opened
// with (the name as given, code page 850).
struct DosFile {
  uint16_t handle;
  uint16_t record_size;
  bool is_open;
  CountedString name;
};

// The access byte used by OpenExisting (0: read access, compatibility sharing).
extern uint8_t OpenMode;

// DOS function 3Dh on the first 79 characters of `name` with access OpenMode; an open `file` is
// closed first. Position 0 on success. Unchecked: the result waits for TakeIoResult.
void OpenExisting(DosFile& file, const CountedString& name, uint16_t record_size);

// The result code of the last unchecked operation; it reads 0 afterwards.
uint8_t TakeIoResult();

// The run-time I/O check after an unchecked operation: when its result is not 0, writes a
// one-line report and ends the process with the result code as exit code.
void CheckIo();

// The checked calls: a failure ends the process with the result code as exit code.
// Reads exactly `count` (1 to 65,535) bytes at the current position into `buffer`; fewer is 100.
void ReadBlock(DosFile& file, FarAddress buffer, uint16_t count);
// Byte offset of the current position; the position is not moved.
int32_t FilePosition(DosFile& file);
// Size of the file in bytes; the position is not moved.
int32_t FileLength(DosFile& file);
// DOS function 3Eh.
void CloseFile(DosFile& file);

// Drive letter, ":\" and the path of the default drive's current directory.
CountedString CurrentDirectory();

// When the second character is ':', the default drive changes first (result 15 if it did not);
// drive and colon alone stop there; else DOS function 3Bh on the whole text (3 when missing).
// Unchecked.
void ChangeDirectory(const CountedString& path);

// What DOS function 4Eh found.
struct SearchRecord {
  uint8_t attributes;
  int32_t size;
  CountedString name;
};

// DOS function 4Eh in the current directory on the first 79 characters of `name`, with the
// search attributes (10h: directories too). Returns the find result: 0 when a directory or a
// plain file matches, else the DOS code.
uint8_t FindFirstEntry(const CountedString& name, uint8_t attributes, SearchRecord& found);

// ---------------------------------------------------------------------------------------------
// DOS memory, command line and standard output

// Sum of the free heap blocks in bytes.
uint32_t FreeHeapTotal();
// A heap block of 1 to 65,535 bytes in conventional memory; callers never ask for more than
// FreeHeapTotal gives.
FarAddress AllocateBlock(uint16_t size);
void ReleaseBlock(FarAddress block, uint16_t size);

// The n-th word (from 1) of the command line; empty when there is none. On DOS the words of the
// command tail, separated by characters of code 32 or less; on the virtual PC each host
// argument whole, in code page 850.
CountedString CommandArgument(uint8_t n);

// DOS function 40h on handle 1. On the console each call is flushed at once and printed through
// the BIOS teletype at the cursor; when standard output is redirected the bytes go there.
void WriteStandardOutput(const CountedString& text);

// DOS function 35h: the interrupt vector as a real-mode address.
FarAddress InterruptVector(uint8_t number);

// ---------------------------------------------------------------------------------------------
// BIOS video (INT 10h) and VGA ports

// INT 10h AH=00h: set the video mode (the program uses mode 3, 80x25 colour text).
void BiosSetVideoMode(uint8_t mode);
// INT 10h AX=1100h: load `count` glyphs of `bytes_per_glyph` bytes from `glyphs` into font
// `block`, starting at character `first_code`.
void BiosLoadUserFont(const uint8_t* glyphs, uint8_t bytes_per_glyph, uint8_t block,
                      uint16_t count, uint16_t first_code);

void PortWriteByte(uint16_t port, uint8_t value);
void PortWriteWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
uint8_t PortReadByte(uint16_t port);

// The VGA's ports and the registers behind them that the program uses.
constexpr uint16_t kCrtcIndexPort = 0x3D4;    // CRT controller: the register's index ...
constexpr uint16_t kCrtcDataPort = 0x3D5;     // ... then its value
constexpr uint16_t kAttributePort = 0x3C0;    // attribute controller: address and data by turns
constexpr uint16_t kAttributeReadPort = 0x3C1;  // the value of the addressed register
constexpr uint16_t kInputStatusPort = 0x3DA;  // input status 1: a read sets the attribute
                                              // controller back to its address state
constexpr uint8_t kCrtcCursorStart = 0x0A;    // bit 5 hides the cursor
constexpr uint8_t kCrtcCursorEnd = 0x0B;
constexpr uint8_t kCrtcLocationHigh = 0x0E;   // the cursor's cell, high byte
constexpr uint8_t kCrtcLocationLow = 0x0F;
constexpr uint8_t kModeControl = 0x10;        // attribute controller; bit 3: blinking

// The colour text screen of mode 3 in video memory: 25 rows of 80 cells, each a character byte
// and an attribute byte.
constexpr uint8_t kScreenColumns = 80;
constexpr uint8_t kScreenRows = 25;
constexpr uint16_t kCellBytes = 2;
constexpr uint16_t kRowBytes = kScreenColumns * kCellBytes;      // 160
constexpr uint16_t kScreenCells = kScreenColumns * kScreenRows;  // 2000
constexpr uint16_t kScreenBytes = kScreenCells * kCellBytes;     // 4000

// The byte offset in video memory of the cell at (column, row).
constexpr uint16_t CellOffset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>(kRowBytes * row + kCellBytes * column);
}

// Fixed places of the PC.
constexpr FarAddress kVideoMemory = 0xB8000000u;   // B800:0000, the colour text screen
constexpr FarAddress kBiosDataArea = 0x00400000u;  // 0040:0000
constexpr uint16_t kBiosCursorColumn = 0x50;       // page-0 cursor column in the BIOS data area
constexpr uint16_t kBiosCursorRow = 0x51;          // page-0 cursor row

// ---------------------------------------------------------------------------------------------
// BIOS keyboard (INT 16h). A key word is the scan code in the high byte, the character low.

// Function 01h: true when a key waits (zero flag clear), its word in `key_word`; the key stays.
bool BiosKeyAvailable(uint16_t& key_word);
// Function 00h: waits for a key and removes it from the buffer.
uint16_t BiosReadKey();

// ---------------------------------------------------------------------------------------------
// Mouse driver (INT 33h), AX the function number.
struct MouseRegisters {
  uint16_t ax, bx, cx, dx;
};
void MouseDriverCall(MouseRegisters& registers);

// ---------------------------------------------------------------------------------------------
// XMS driver: found through INT 2Fh, then called far at its entry point with AH the function.
// The 16-bit functions use AX, BX and DX, the low halves; the 32-bit ones of XMS 3.0 (88h, 89h)
// all of EAX and EDX.
struct XmsRegisters {
  uint32_t eax, ebx, edx;
  const void* ds_si;  // DS:SI, the move record of function 0Bh
};
// The driver's functions (AH) that the program calls.
constexpr uint8_t kXmsGetVersion = 0x00;
constexpr uint8_t kXmsQueryFree = 0x08;
constexpr uint8_t kXmsAllocate = 0x09;
constexpr uint8_t kXmsFree = 0x0A;
constexpr uint8_t kXmsMove = 0x0B;
constexpr uint8_t kXmsQueryAnyFree = 0x88;  // XMS 3.0: 32-bit sizes
constexpr uint8_t kXmsAllocateAny = 0x89;
constexpr uint16_t kXmsFirstWideVersion = 0x0300;  // the version (BCD) that brought 88h and 89h
// INT 2Fh AX=4300h: AL, 80h when a driver is installed.
uint8_t XmsInstallCheck();
// INT 2Fh AX=4310h: ES:BX, the driver's control function.
FarAddress XmsControlFunction();
// A far call to the driver's control function.
void XmsDriverCall(FarAddress entry_point, XmsRegisters& registers);
