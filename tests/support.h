// Helpers that keep the tests readable: code page 850 expectations written in UTF-8, the text
// and colours of the screen, and temporary drives on the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "headless_host.h"
#include "machine.h"
#include "platform/counted_string.h"

// UTF-8 text as the program's code page 850 bytes.
std::string Cp850(const std::string& utf8);

// The 80 glyphs of a row as UTF-8 (the characters the glyphs depict).
std::string RowText(const ScreenState& screen, int row);
// The same without trailing blanks.
std::string RowTrimmed(const ScreenState& screen, int row);
// `length` glyphs from (column, row) as UTF-8.
std::string TextAt(const ScreenState& screen, int column, int row, int length);
uint8_t CharAt(const ScreenState& screen, int column, int row);
uint8_t AttributeAt(const ScreenState& screen, int column, int row);
// True when every cell of the span has the attribute.
bool SpanHasAttribute(const ScreenState& screen, int column, int row, int length, uint8_t attribute);
// The cursor as (column, row) of the CRTC location.
int CursorColumnOf(const ScreenState& screen);
int CursorRowOf(const ScreenState& screen);
// The whole screen, 25 trimmed rows joined by newlines, for failure messages.
std::string ScreenDump(const ScreenState& screen);

// A temporary directory on the host, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating its directories) and returns its host path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  std::filesystem::path MakeDirectory(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Settings of a machine whose drive C: is `root`, current directory the root, with a mouse
// driver absent and the default XMS driver.
MachineSettings SettingsWithDriveC(const std::filesystem::path& root);

// A program text (code page 850) from UTF-8, cut to 255 bytes.
CountedString TextOf(const std::string& utf8);

// One whole run of the program through the headless host.
HeadlessRun RunHeadless(const MachineSettings& settings, const Script& script = Script());

// Runs `program` in place of the whole program on a fresh machine through the headless host:
// module state cleared, no module initialised. The run's outcome and screens as RunHeadless.
HeadlessRun RunOnMachine(const MachineSettings& settings, const std::function<void()>& program,
                         const Script& script = Script());

// The bytes of a program text (code page 850), for comparisons with plain ASCII expectations.
std::string BytesOf(const CountedString& text);
// A program text as UTF-8, for readable expectations.
std::string Utf8(const CountedString& text);
