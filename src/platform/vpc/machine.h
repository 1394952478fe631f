// The virtual PC: conventional memory, the VGA text adapter, the BIOS keyboard, the mouse
// driver, the XMS driver and DOS, as one plain record. One machine exists per run of the
// program; the hosts present its screen and feed it keys and mouse buttons.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

class Host;

// How a run's machine is equipped.
struct MachineSettings {
  // The command line after the program name, as the host gives it (UTF-8).
  std::vector<std::string> arguments;

  // XMS driver.
  bool xms_installed = true;
  // Without a driver, AL from INT 2Fh AX=4300h: 00h, or what another handler of the multiplex
  // interrupt answers (81h ...). Only 80h tells of a driver.
  uint8_t xms_absent_answer = 0x00;
  uint32_t xms_total_kb = 1048576;  // the extended memory the driver manages
  uint16_t xms_version = 0x0300;    // function 00h's answer; below 0300h there is no 88h or 89h
  // Fault injection: the n-th call (from 1) of XMS function `xms_fail_function` (any of them,
  // 00h included) fails with `xms_fail_code`; a code of 0 means no fault.
  uint8_t xms_fail_function = 0;
  uint8_t xms_fail_code = 0;
  uint32_t xms_fail_call = 1;

  // Mouse: the INT 33h vector points at a driver when installed; the driver's reset reports a
  // mouse when one is connected, with `mouse_buttons_word` in BX (FFFFh: two buttons).
  bool mouse_driver_installed = false;
  bool mouse_connected = true;
  uint16_t mouse_buttons_word = 0xFFFF;

  // DOS.
  uint32_t heap_bytes = 400 * 1024;  // free conventional memory for the program's heap
  bool stdout_redirected = false;
  // A text file whose bytes are valid UTF-8 is presented as the code page 850 text it means;
  // false shows every file as its bytes are.
  bool utf8_texts = true;
  // Drive letter (upper case) to host directory; C: is the host's root unless set otherwise.
  std::map<char, std::string> drives = {{'C', "/"}};
  // Host directory that is the current directory of C: (and the default drive) at start;
  // empty means the host process's current directory.
  std::string current_directory;
  // The host path of a plain file holding the text read from standard input, which the program
  // opens under the name "-"; empty when standard input is no text.
  std::string standard_input;

  // Tests of files that change while they are read: called by the DOS layer after each
  // successful open of a file, with the count of opens so far (from 1) and the host path.
  std::function<void(int open_count, const std::string& host_path)> on_file_open;
};

// The program takes a text of at most 20,000,000 bytes. A UTF-8 text's code page 850 form has
// at least a quarter of its bytes, so a UTF-8 host file of up to four times that may come
// within it; a longer one is shown as its bytes are (and refused).
constexpr int64_t kLongestText = 20'000'000;
constexpr int64_t kLongestConvertedFile = 4 * kLongestText;

// What a host sees of the screen.
struct ScreenState {
  uint8_t cells[kScreenBytes];  // character, attribute, row after row
  uint16_t cursor_location;     // CRTC 0Eh/0Fh: 80 * row + column
  uint8_t cursor_start;         // CRTC 0Ah (bit 5: cursor off)
  uint8_t cursor_end;           // CRTC 0Bh
  bool blink_enabled;           // attribute mode control bit 3
  bool display_enabled;         // attribute address register's palette-address-source bit
  bool user_font;               // a font was loaded since the last mode set
  uint8_t font[4096];           // the glyphs in effect, 16 bytes each

  // The cell at (column, row): its character, then its attribute.
  const uint8_t* Cell(int column, int row) const { return &cells[CellOffset(column, row)]; }
  uint8_t* Cell(int column, int row) { return &cells[CellOffset(column, row)]; }
  bool CursorVisible() const { return (cursor_start & 0x20) == 0 && cursor_location < kScreenCells; }
  bool SameAs(const ScreenState& other) const;
};

struct Utf8Layout;
class Utf8Reader;

// XMS function numbers are one byte (AH).
constexpr size_t kXmsFunctions = 256;

struct XmsBlock {
  uint16_t handle;
  uint32_t start_kb;
  uint32_t size_kb;
  std::shared_ptr<uint8_t> bytes;  // size_kb * 1024 zero bytes until written; host memory
};

// The code page 850 text of a host file as last presented, with what identified the file then.
struct PresentedText {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modified_ns = 0, changed_ns = 0;
  std::shared_ptr<const Utf8Layout> layout;  // null: shown as its bytes are
};

// An open DOS handle of the hosted file layer.
struct OpenHostFile {
  int fd = -1;
  std::string host_path;
  // A UTF-8 text presented in code page 850: the file as it was counted and the reader that
  // converts it as the program reads (null for a file shown as its bytes are, or before the
  // first size or read asks for them).
  bool presented = false;
  bool short_of_memory = false;  // the host had not the memory to count or read it (DOS error 8)
  PresentedText counted;
  std::shared_ptr<Utf8Reader> reader;
  int64_t size_learnt_before = -1;  // the size the program learnt of this file at an earlier open
};

struct DosState {
  char default_drive = 'C';
  std::map<char, std::string> drive_roots;        // drive letter -> host directory
  std::map<char, std::string> current_directory;  // drive letter -> DOS path below the root,
                                                  // without leading backslash ("" at the root)
  std::map<uint16_t, OpenHostFile> files;         // DOS handle -> host file
  uint16_t next_handle = 5;

  // What the virtual PC handed the program of the host's names, so that the program's code
  // page 850 texts lead back to them: host spellings whose code page 850 form is another name
  // (letters the code page lacks), the current directories handed out as texts, and names
  // handed out cut to the 255 characters of a program text.
  std::multimap<std::string, std::string> host_spellings;  // code page 850 -> host component
  std::map<std::string, std::pair<char, std::string>> directory_texts;  // text -> drive, path
  std::set<std::string> cut_names;
  std::vector<std::string> command_words;  // the program's form of each host argument

  // The texts presented so far (host path -> presentation), counted once while the file
  // stays the same, and the size the program learnt of each, so that a UTF-8 text that changes
  // between two opens reads short, as a file that no longer matches its size does.
  std::map<std::string, PresentedText> presented_texts;
  std::map<std::string, int64_t> sizes_learnt;
};

class Machine {
 public:
  Machine(const MachineSettings& settings, Host& host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // For hosts: input arrives.
  void PushKey(uint16_t key_word);
  void SetMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
  // For hosts: the screen as the program leaves it now.
  void CaptureScreen(ScreenState& out) const;
  // The program polled for input and found none: present, then let the host deliver input.
  void IdlePoll();

  const MachineSettings settings;
  Host& host;

  // Memory.
  // 1 MB + 64 KB, zero until written: the host gives fresh pages only where the program writes.
  std::unique_ptr<uint8_t[], void (*)(void*)> memory;
  uint32_t data_buffer_next = 0;      // bump pointer of ReserveDataBuffer (linear)

  // VGA.
  uint8_t crtc_index = 0;
  uint8_t crtc[32] = {};
  bool attribute_flip_flop_data = false;  // false: the next 3C0h write is an address
  uint8_t attribute_address = 0x20;       // index in bits 0-4, palette-address-source bit 5
  uint8_t attribute_registers[32] = {};
  bool user_font = false;
  uint8_t font[4096] = {};
  uint8_t status_toggle = 0;

  // BIOS keyboard.
  std::deque<uint16_t> key_buffer;

  // Mouse driver.
  uint16_t mouse_buttons = 0;        // bit 0 left, bit 1 right, bit 2 middle
  uint16_t last_reported_buttons = 0xFFFF;  // none reported yet: the first read never idles
  uint64_t mouse_driver_calls = 0;   // every INT 33h call, for tests

  // XMS driver.
  std::vector<XmsBlock> xms_blocks;
  uint16_t xms_next_handle = 1;
  uint32_t xms_calls[kXmsFunctions] = {};  // calls made of each function, by function number

  // DOS.
  DosState dos;
  struct HeapBlock {
    uint32_t linear;
    uint32_t size;
  };
  std::vector<HeapBlock> heap_free;  // free blocks, by address
};

// The machine of the run in progress; the platform's services act on it.
extern Machine* CurrentMachine;

// Linear addresses of the virtual PC's fixed areas.
constexpr uint32_t kMemoryBytes = 0x110000;
constexpr uint32_t kDataSegmentLinear = 0x10000;  // the program's data segment, 64 KB
constexpr uint32_t kHeapLinear = 0x20000;         // the heap, up to A0000h
constexpr uint32_t kHeapEndLinear = 0xA0000;
constexpr uint32_t kVideoLinear = 0xB8000;
constexpr uint32_t kMouseDriverLinear = 0xF0100;  // where the INT 33h vector points
constexpr uint32_t kXmsEntryLinear = 0xF0200;     // the XMS driver's control function

// The run-time start-up and the end of a run, as the hosts see them.
struct RunOutcome {
  int exit_code = 0;
  bool input_exhausted = false;  // the program waited for input that the host had no more of
  std::string internal_error;    // a fault of the virtual PC itself (a bad far call ...)
};
// `entry` is the program's entry (ProgramMain), or a stand-in for tests of single modules.
RunOutcome RunProgram(const MachineSettings& settings, Host& host, void (*entry)());

// Thrown by a host's Idle when it has no more input for a program that waits (headless runs).
struct InputExhausted {};
