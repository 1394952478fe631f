// A real terminal for end-to-end tests: a private tmux server whose pane runs a command, keys
// and mouse reports sent in with send-keys, and the pane's characters and colours read back
// with capture-pane.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A text quoted for sh.
std::string Quote(const std::string& text);
// Runs a shell command; its standard output, and its exit status in `status`.
std::string Shell(const std::string& command, int* status = nullptr);
bool HaveTmux();

// One cell of the pane: its character (UTF-8), its ANSI colours (0-15; -1 the default; the
// 256-colour entries and 24-bit values of the VGA's colours as the ANSI colour of the same VGA
// colour, other ones -2) and whether it is bold.
struct PaneCell {
  std::string character = " ";
  int foreground = -1;
  int background = -1;
  bool bold = false;
};

struct Pane {
  std::vector<std::vector<PaneCell>> rows;

  // A row's characters without trailing blanks; empty outside the pane.
  std::string Row(int row) const;
  // Every row between bars, for failure messages.
  std::string Text() const;
  const PaneCell& At(int column, int row) const;
  // The column (in cells) where `text` starts on `row`, or -1.
  int ColumnOf(int row, const std::string& text) const;
  // The first row holding `text`, or -1.
  int RowOf(const std::string& text) const;
};

// The ANSI colours a VGA attribute must show as, with blinking off (bit 7: bright background).
std::pair<int, int> AnsiColours(uint8_t attribute);
// Success when every cell of the span shows the attribute's colours.
::testing::AssertionResult CellsHaveAttribute(const Pane& pane, int column, int row, int length,
                                              uint8_t attribute);
// The pane from capture-pane -p -e: characters and the colours of the SGR sequences.
Pane ParseCapture(const std::string& capture);

// A private tmux server with one pane of the given size running `command` under sh.
class Tmux {
 public:
  Tmux(const std::string& command, int columns = 80, int rows = 25,
       const std::string& terminal = "tmux-256color");
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& arguments);
  // A tmux format (#{...}) expanded for the pane.
  std::string Format(const std::string& format);
  void Keys(const std::string& keys);
  // Bytes exactly as given, as a terminal sends a mouse report.
  void Bytes(const std::string& bytes);
  Pane Capture();
  // From now on, every byte the pane's programs write to the terminal goes to `path` too.
  void RecordOutput(const std::filesystem::path& path);

  // Waits (bounded) until the pane satisfies `ready`; the last capture either way.
  Pane WaitFor(const std::function<bool(const Pane&)>& ready, bool* met = nullptr);
  // Waits for `text` on some row; a failure of the test when it never shows.
  Pane WaitForText(const std::string& text);

 private:
  std::string server_;
  std::filesystem::path config_;
};
