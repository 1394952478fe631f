// What the program must keep on any file contents and any keys: the properties the fuzz targets
// check, shared with the tests that replay the targets' seeds and kept crashing inputs.
//
// Each check takes the raw input of its target and a scratch directory (drive C: of the run)
// and returns an empty text when every property holds, else what broke.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/screen_image.h"
#include "app/viewer.h"
#include "code_page_850.h"
#include "font/western_font.h"
#include "headless_host.h"
#include "machine.h"
#include "platform/platform.h"
#include "terminal_input.h"
#include "textin/reader.h"
#include "textin/splitter.h"

namespace fuzzing {

constexpr const char* kTextName = "TEXTE.TXT";
constexpr size_t kLineWidth = 80;

inline MachineSettings SettingsOn(const std::filesystem::path& dir) {
  MachineSettings settings;
  settings.drives = {{'C', dir.string()}};
  settings.current_directory = dir.string();
  settings.arguments = {kTextName};
  return settings;
}

inline void WriteTextFile(const std::filesystem::path& dir, const std::string& bytes) {
  std::ofstream out(dir / kTextName, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

// ---------------------------------------------------------------------------------------------
// The reader and the splitter on their own: two passes over the file, as the first pass and the
// view make them.

struct SplitterPass {
  std::vector<std::string> lines;
  std::vector<bool> wrapped;  // CarryOver was left non-empty: the next line continues this one
};

// The first pass's way through the file: the lines only counted where they can hold no Western
// code, the others formed by NextLine, each with its index.
struct CountedPass {
  LineTally tally{0, 0};
  std::vector<std::pair<uint32_t, std::string>> formed;
};

struct SplitterPasses {
  SplitterPass pass[2];
  CountedPass counted;
  size_t file_bytes = 0;
  std::string fault;
};

// From the reader's start, lines counted by CountLines with `stop_code` where it can and the
// others formed by NextLine, as the first pass goes; at most `most_lines`.
inline void CountAsTheFirstPass(CountedPass& counted, uint8_t stop_code, size_t most_lines) {
  do {
    CountLines(counted.tally, stop_code);
    NextLine();
    counted.formed.emplace_back(counted.tally.lines,
                                std::string(reinterpret_cast<const char*>(CurrentLine.text), CurrentLine.length));
    if (CurrentLine.length > counted.tally.widest) counted.tally.widest = CurrentLine.length;
    ++counted.tally.lines;
  } while (!EndOfData && counted.tally.lines <= most_lines);
}

inline SplitterPasses* passes_in_progress = nullptr;  // the entry below takes no arguments

// Runs on the virtual PC: opens the text, then two passes of NextLine with the rewind between
// and a third pass as the first pass counts. Every NextLine consumes at least one byte, so more
// lines than bytes means the pass never ends.
inline void SplitterPassesOverText() {
  SplitterPasses& out = *passes_in_progress;
  OpenExisting(TextFile, TextOfBytes(reinterpret_cast<const uint8_t*>(kTextName), 9), 1);
  CheckIo();
  OpenReader(-1);
  for (SplitterPass& pass : out.pass) {
    if (&pass != &out.pass[0]) {
      RewindReader();
      CarryOver.length = 0;
    }
    do {
      NextLine();
      if (CurrentLine.length > kLineWidth) {
        out.fault = "a display line of " + std::to_string(CurrentLine.length) + " columns";
        return;
      }
      pass.lines.emplace_back(reinterpret_cast<const char*>(CurrentLine.text), CurrentLine.length);
      pass.wrapped.push_back(CarryOver.length != 0);
      if (pass.lines.size() > out.file_bytes) {
        out.fault = "more display lines than bytes: the pass does not end";
        return;
      }
    } while (!EndOfData);
  }
  RewindReader();
  CarryOver.length = 0;
  CountAsTheFirstPass(out.counted, kLowestWesternCode, out.file_bytes);
  FreeReader();
  CloseFile(TextFile);
}

// The counted pass against the first one: as many lines, the same widest, every line it formed
// the same, and every line that holds a code of kLowestWesternCode or above formed.
inline std::string CountedPassFault(const SplitterPass& lines, const CountedPass& counted) {
  if (counted.tally.lines != lines.lines.size())
    return "the counted pass finds " + std::to_string(counted.tally.lines) + " lines, not " +
           std::to_string(lines.lines.size());
  size_t widest = 0;
  size_t next_formed = 0;
  for (size_t k = 0; k < lines.lines.size(); ++k) {
    const std::string& line = lines.lines[k];
    widest = std::max(widest, line.size());
    const bool formed = next_formed < counted.formed.size() && counted.formed[next_formed].first == k;
    if (formed && counted.formed[next_formed++].second != line)
      return "the counted pass forms line " + std::to_string(k) + " otherwise";
    bool high = false;
    for (unsigned char c : line) high = high || c >= kLowestWesternCode;
    if (high && !formed) return "the counted pass leaves untested line " + std::to_string(k) + " \"" + Printable(line) + "\"";
  }
  if (counted.tally.widest != widest) return "the counted pass finds another widest line";
  return "";
}

// Walks the file's bytes along the display lines and accounts for every character of both:
// each byte is the next character, a tab the blanks up to its stop (columns counted with the
// continuation mark), CR and LF end a line exactly where it ends, the byte after a CR is dropped,
// a wrapped line goes on behind the mark on the next line, and nothing is left over.
inline std::string AccountForBytes(const std::string& bytes, const SplitterPass& pass) {
  const std::vector<std::string>& lines = pass.lines;
  size_t line = 0;
  size_t column = 0;  // index in lines[line] of the next character to account for
  auto start_line = [&](size_t k) -> std::string {
    column = 0;
    if (k == 0 || k >= lines.size() || !pass.wrapped[k - 1]) return "";
    if (lines[k].empty() || lines[k][0] != static_cast<char>(ContinuationMark))
      return "line " + std::to_string(k) + " continues a wrapped line without the mark";
    column = 1;
    return "";
  };
  auto where = [&](size_t offset) {
    return " (byte " + std::to_string(offset) + ", line " + std::to_string(line) + " \"" +
           (line < lines.size() ? Printable(lines[line]) : std::string()) + "\")";
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (line < lines.size() && column == lines[line].size() && pass.wrapped[line]) {
      ++line;
      if (std::string fault = start_line(line); !fault.empty()) return fault;
    }
    if (line >= lines.size()) return "bytes left over after the last display line" + where(i);
    const std::string& text = lines[line];
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte == 0x0D || byte == 0x0A) {
      if (column != text.size() || pass.wrapped[line]) return "a line end inside a display line" + where(i);
      ++line;
      if (std::string fault = start_line(line); !fault.empty()) return fault;
      if (byte == 0x0D) ++i;  // the byte after a CR is dropped, whatever it is
      continue;
    }
    if (byte == 0x09) {
      const size_t landing = column + 1;  // the column, from 1, where the tab lands
      size_t stop = (landing + 7) / 8 * 8;
      if (stop > kLineWidth) stop = kLineWidth;
      for (size_t c = landing; c <= stop; ++c, ++column)
        if (column >= text.size() || text[column] != ' ') return "a tab not expanded to its stop" + where(i);
      continue;
    }
    if (column >= text.size() || static_cast<uint8_t>(text[column]) != byte)
      return "byte " + std::to_string(byte) + " missing or out of place" + where(i);
    ++column;
  }
  const bool all_shown = (line == lines.size()) ||
                         (line + 1 == lines.size() && column == lines[line].size() && !pass.wrapped[line]);
  if (!all_shown) return "display characters that come from no byte" + where(bytes.size());
  return "";
}

// The splitter target's input: the first byte chooses the free heap, so the reader's block is
// anything from 256 bytes to a whole small file; the rest is the file.
inline uint32_t HeapForSplitter(uint8_t choice) { return choice < 224 ? 256u + choice * 3u : 400u * 1024u; }

inline std::string SplitterViolation(const std::filesystem::path& dir, const uint8_t* data, size_t size) {
  if (size < 2) return "";  // the program never reads an empty file
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteTextFile(dir, bytes);
  MachineSettings settings = SettingsOn(dir);
  settings.heap_bytes = HeapForSplitter(data[0]);
  settings.utf8_texts = false;  // the passes are held against the file's own bytes

  SplitterPasses passes;
  passes.file_bytes = bytes.size();
  passes_in_progress = &passes;
  const HeadlessRun run = RunHeadlessEntry(settings, SplitterPassesOverText, Script());
  passes_in_progress = nullptr;

  if (!run.outcome.internal_error.empty()) return "fault of the virtual PC: " + run.outcome.internal_error;
  if (run.outcome.exit_code != 0) return "the passes ended the process with code " + std::to_string(run.outcome.exit_code);
  if (!passes.fault.empty()) return passes.fault;
  if (passes.pass[0].lines != passes.pass[1].lines || passes.pass[0].wrapped != passes.pass[1].wrapped)
    return "the second pass yields other lines than the first";
  if (std::string fault = CountedPassFault(passes.pass[0], passes.counted); !fault.empty()) return fault;
  return AccountForBytes(bytes, passes.pass[0]);
}

// ---------------------------------------------------------------------------------------------
// A whole run on arbitrary file contents and keys.

struct WholeRunInput {
  MachineSettings settings;
  Script script;
  std::string text;
  bool xms_fault = false;
};

// The whole-run target's input: byte 0 holds the number of keys (bits 0-3), a mouse driver
// (bit 4), redirected standard output (bit 5) and the free heap (bits 6-7); byte 1 chooses an XMS
// 2.0 driver (bit 2) and may make the driver fail (bits 0-1: none, the query, the allocation or
// the move, 88h, 89h and 0Bh, or 08h, 09h and 0Bh on the 2.0 driver; bits 3-7: which call, from
// 1) with the error code of byte 2; then one byte per key, mostly the scroll keys; the rest is
// the file.
// Escapes close every script, so that every run ends by itself.
inline WholeRunInput DecodeWholeRunInput(const std::filesystem::path& dir, const uint8_t* data, size_t size) {
  static const char* const kKeys[] = {"Down", "Up",       "PageDown", "PageUp", "Home",  "End",
                                      "Down", "PageDown", "Right",    "Left",   "Up",    "End",
                                      "Space", "Enter",   "Tab"};
  static const uint32_t kHeaps[] = {400 * 1024, 256, 1000, 40000};
  static const uint8_t kFailingFunctions[2][4] = {{0, 0x88, 0x89, 0x0B}, {0, 0x08, 0x09, 0x0B}};
  WholeRunInput input{SettingsOn(dir), Script(), std::string()};
  size_t next = 0;
  auto take = [&]() -> uint8_t { return next < size ? data[next++] : 0; };
  const uint8_t shape = take();
  input.settings.mouse_driver_installed = (shape & 0x10) != 0;
  input.settings.stdout_redirected = (shape & 0x20) != 0;
  input.settings.heap_bytes = kHeaps[shape >> 6];
  const uint8_t fault = take();
  const uint8_t code = take();
  const bool xms20 = (fault & 4) != 0;
  if (xms20) input.settings.xms_version = 0x0200;
  if ((fault & 3) != 0) {
    input.xms_fault = true;
    input.settings.xms_fail_function = kFailingFunctions[xms20][fault & 3];
    input.settings.xms_fail_call = 1u + (fault >> 3);
    input.settings.xms_fail_code = static_cast<uint8_t>(code | 0x80);  // a driver error is never 0
  }
  for (int k = 0; k < (shape & 0x0F) && next < size; ++k) {
    const uint8_t key = take() & 0x0F;
    if (key < sizeof kKeys / sizeof kKeys[0]) input.script.Key(kKeys[key]);
    else input.script.Click(0);
  }
  for (int k = 0; k < 8; ++k) input.script.Key("Escape");
  input.text.assign(reinterpret_cast<const char*>(data) + next, size - next);
  return input;
}

inline std::string WholeRunViolation(const std::filesystem::path& dir, const uint8_t* data, size_t size) {
  const WholeRunInput input = DecodeWholeRunInput(dir, data, size);
  WriteTextFile(dir, input.text);
  const HeadlessRun run = RunHeadlessEntry(input.settings, ProgramMain, input.script);
  const int exit_code = run.outcome.exit_code;

  if (!run.outcome.internal_error.empty()) return "fault of the virtual PC: " + run.outcome.internal_error;
  if (run.outcome.input_exhausted) return "the program still waits for input after its Escapes";
  if (input.xms_fault) {
    // The driver's failure ends the run in one of the program's reports, or misses the run.
    if (exit_code != 0 && exit_code != 1 && exit_code != 8) return "exit code " + std::to_string(exit_code) + " after an XMS failure";
  } else if (exit_code != (input.text.empty() ? 1 : 0)) {  // an empty file is refused
    return "exit code " + std::to_string(exit_code) + " for a file of " + std::to_string(input.text.size()) + " bytes";
  }
  if (run.xms_blocks_at_end != 0) return "extended memory still held at the end";
  if (exit_code != 0 || input.text.empty()) return "";

  if (std::string(reinterpret_cast<const char*>(run.final_screen.cells), 2) != "F\x1F")
    return "the run did not end on the credits screen";
  if (MaxWidth > kLineWidth) return "a display line wider than 80 columns";
  if (ViewMode == 1) {
    if (LineCount > 23 || MaxWidth > 70) return "the window view for a text it cannot hold";
  } else if (ViewMode == 2) {
    const uint32_t rows = LineCount < 25 ? 25 : LineCount;
    if (TotalRows != LineCount)
      return "the image holds " + std::to_string(TotalRows) + " text rows for " + std::to_string(LineCount) + " lines";
    if (ImageSize != rows * kRowBytes) return "the image is not one row per line, filled to a screen";
    if (ImageSize > static_cast<uint32_t>(XmsBlockKb) * 1024u) return "the image is larger than its block";
  } else {
    return "no view was chosen";
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// A UTF-8 text against the same text written in code page 850.

// The characters a UTF-8 text of the UTF-8 target is made of: ASCII and line ends, letters the
// code page holds, the characters that take a plain form, œ and the characters that make it oe,
// and characters the code page lacks.
inline constexpr char32_t kUtf8Alphabet[] = {
    U'a', U'b', U'Z', U' ', U'.', U'\t', U'\r', U'\n', U'é', U'è', U'à', U'ç', U'É', U'«', U'»', U'ß',
    U'ñ', U'│', U'╬', U'█', U'’', U'‘', U'′', U'“', U'”', U'„', U'‐', U'‑', U'–', U'—', U'−', U'…',
    U'€', U'\u00A0', U'\u202F',
    U'Œ', U'œ', U'£', U'½', U'╗', U'╔', U'Ó', U'Ô', U'þ', U'Þ', U'Ú', U'Û', U'¯', U'¶', U'¨', U'¹',
    U'日', U'☺', U'►', U'•', U'⌂', U'♀', U'\U0001F600', U'\u0080', U'\uFEFF', U'\x0C', U'\x7F', U'\x01'};

// The code of one of the PC's symbols of the control codes or the house, 0 for another
// character: none for the codes of tab, line feed, form feed and carriage return, and none for
// § and ¶, which the upper half holds too.
inline int LowSymbolCode(char32_t c) {
  static const char32_t kSymbols[] = {U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', 0,    0,
                                      U'♂', 0,    0,    U'♫', U'☼', U'►', U'◄', U'↕', U'‼', 0,
                                      0,    U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲',
                                      U'▼'};
  if (c == U'⌂') return 0x7F;
  for (int k = 0; k < 31; ++k)
    if (kSymbols[k] != 0 && kSymbols[k] == c) return k + 1;
  return 0;
}

// What the UTF-8 text means in code page 850, character by character: the reference the
// virtual PC's presentation must show the same as.
inline std::string MeantInCodePage850(const std::u32string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    const char32_t c = text[k];
    if (k == 0 && c == U'\uFEFF') continue;  // the byte-order mark
    if (c == U'’' || c == U'‘' || c == U'′') out += '\'';
    else if (c == U'“' || c == U'”' || c == U'„') out += '"';
    else if (c == U'‐' || c == U'‑' || c == U'–' || c == U'—' || c == U'−') out += '-';
    else if (c == U'…') out += "...";
    else if (c == U'€') out += "EUR";
    else if (c == U'\u00A0' || c == U'\u202F') out += '\xFF';
    else if (c == U'Œ') out += "OE";
    else if (c == U'œ') out += '\x9C';
    else if (c == U'£') out += "GBP";
    else if (c == U'½') out += "1/2";
    else if (c == U'þ') out += "th";
    else if (c == U'Þ') out += "TH";
    else if (c == U'Ó' || c == U'Ô') out += 'O';
    else if (c == U'Ú' || c == U'Û') out += 'U';
    else if (c == U'¯') out += '-';
    else if (c == U'¨') out += '"';
    else if (c == U'¹') out += '1';
    else if (c == U'¶') out += '\x14';
    else if (c == U'╔') out += '\xDA';
    else if (c == U'╗') out += '\xBF';
    else if (const int symbol = LowSymbolCode(c); symbol > 0) out += static_cast<char>(symbol);
    else out += static_cast<char>(UnicodeToCp850(c) < 0 ? '?' : UnicodeToCp850(c));
  }
  return out;
}

// The UTF-8 target's input: the whole-run input's first bytes (keys, devices, XMS faults), then
// one character of the alphabet per byte. The text, shown from its UTF-8 form, must give the
// very screens and end that its code page 850 form gives shown as its bytes.
inline std::string Utf8TextViolation(const std::filesystem::path& dir, const uint8_t* data, size_t size) {
  const WholeRunInput input = DecodeWholeRunInput(dir, data, size);
  std::u32string text;
  for (unsigned char b : input.text) text += kUtf8Alphabet[b % (sizeof kUtf8Alphabet / sizeof kUtf8Alphabet[0])];
  std::string utf8;
  for (char32_t c : text) AppendUtf8(utf8, c);
  const std::string meant = MeantInCodePage850(text);

  WriteTextFile(dir, utf8);
  const HeadlessRun converted = RunHeadlessEntry(input.settings, ProgramMain, input.script);
  MachineSettings as_bytes = input.settings;
  as_bytes.utf8_texts = false;
  WriteTextFile(dir, meant);
  const HeadlessRun written = RunHeadlessEntry(as_bytes, ProgramMain, input.script);

  if (!converted.outcome.internal_error.empty()) return "fault of the virtual PC: " + converted.outcome.internal_error;
  if (converted.outcome.exit_code != written.outcome.exit_code)
    return "exit code " + std::to_string(converted.outcome.exit_code) + " for the UTF-8 text, " +
           std::to_string(written.outcome.exit_code) + " for the same text in code page 850";
  if (converted.frames.size() != written.frames.size()) return "not as many screens as the code page 850 text";
  for (size_t k = 0; k < converted.frames.size(); ++k)
    if (!converted.frames[k].SameAs(written.frames[k])) return "screen " + std::to_string(k) + " differs from the code page 850 text's";
  if (!converted.final_screen.SameAs(written.final_screen)) return "the last screen differs from the code page 850 text's";
  if (converted.standard_output != written.standard_output) return "the status text differs from the code page 850 text's";
  return "";
}

// ---------------------------------------------------------------------------------------------
// The terminal host's decoder on arbitrary bytes from the terminal.

// The decoder's events for `bytes` cut into pieces at `cuts`, all arriving at one moment, then
// whatever the waits resolve; `resolved` tells that nothing is left pending afterwards.
inline std::vector<HostEvent> DecodedInPieces(const std::string& bytes, std::vector<size_t> cuts, bool& resolved) {
  constexpr int64_t kArrival = 1000;
  TerminalInputDecoder decoder;
  std::vector<HostEvent> events;
  cuts.push_back(bytes.size());
  size_t from = 0;
  for (size_t cut : cuts) {
    if (cut < from || cut > bytes.size()) continue;
    decoder.Feed(std::string_view(bytes).substr(from, cut - from), kArrival, events);
    from = cut;
  }
  decoder.Expire(kArrival + 10 * TerminalInputDecoder::kSequenceWaitMs, events);
  resolved = decoder.Deadline() < 0;
  return events;
}

// The terminal target's input: bytes 0 and 1 place two cuts; the rest is what the terminal
// sent. However the bytes are cut into reads, the same keys and buttons come out, and once the
// waits are over nothing is left pending.
inline std::string TerminalInputViolation(const std::filesystem::path&, const uint8_t* data, size_t size) {
  if (size < 3) return "";
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t first = data[0] % (bytes.size() + 1);
  size_t second = data[1] % (bytes.size() + 1);
  if (second < first) std::swap(first, second);
  bool whole_resolved = false;
  bool cut_resolved = false;
  const std::vector<HostEvent> whole = DecodedInPieces(bytes, {}, whole_resolved);
  const std::vector<HostEvent> cut = DecodedInPieces(bytes, {first, second}, cut_resolved);
  if (!whole_resolved || !cut_resolved) return "bytes still pending after every wait is over";
  if (whole != cut)
    return "reads cut at " + std::to_string(first) + " and " + std::to_string(second) + " decode otherwise";
  return "";
}

}  // namespace fuzzing
