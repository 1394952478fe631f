// What the run-time layer takes from DOS in each build: the plain DOS functions it is written
// over, each giving its DOS result code (0 success) instead of stopping. The run-time layer
// (run_time.cpp) builds the program's checked and unchecked file calls and the error stop on
// them; the program itself uses platform.h only.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "platform/far_memory.h"

// DOS function 3Dh: opens `name` with the access byte; the handle on success.
uint8_t DosOpen(const CountedString& name, uint8_t access, uint16_t& handle);
// DOS function 3Eh.
uint8_t DosClose(uint16_t handle);
// DOS function 3Fh: reads up to `count` bytes at the position into `buffer`; `got` the bytes
// read (fewer at the end of the file).
uint8_t DosRead(uint16_t handle, FarAddress buffer, uint16_t count, uint16_t& got);
// DOS function 42h from the current position by 0: the position, which does not move.
uint8_t DosPosition(uint16_t handle, int32_t& position);
// The size of the open file in bytes; the position does not move.
uint8_t DosSize(uint16_t handle, int32_t& size);

// DOS function 19h: the default drive, 0 for A:.
uint8_t DosDefaultDrive();
// DOS function 0Eh: makes `drive` (0 for A:) the default drive when it exists.
void DosSelectDrive(uint8_t drive);
// DOS function 3Bh on the whole text (a drive letter in it names that drive's directory).
uint8_t DosSetDirectory(const CountedString& path);
// DOS function 47h: the current directory of the default drive, without drive or leading
// backslash.
CountedString DosCurrentPath();

// Characters at the console cursor through the BIOS teletype service.
void ConsoleWrite(const CountedString& text);

// The run-time error stop: a one-line report at the console cursor, the program's exit
// procedure once, then the end of the process with `code`. For a build's own checked services
// (a heap that cannot give what was asked).
[[noreturn]] void RunTimeErrorStop(uint8_t code);
