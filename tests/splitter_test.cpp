// The line splitter over real files: line ends, tabs, the wrap at 80 columns and the
// continuation lines, and block boundaries of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "invariants.h"
#include "machine_run.h"
#include "platform/platform.h"
#include "temp_drive.h"
#include "textin/reader.h"
#include "textin/splitter.h"

namespace {

const std::string M(1, '\0');  // the continuation mark
std::string Chars(size_t count, char c) { return std::string(count, c); }

struct Split {
  std::vector<std::string> lines, second_pass;
  uint8_t carry_at_end = 0;
  int exit_code = 0;
};

// Both passes over `bytes` as the program makes them: the lines up to EndOfData, then a
// rewind and, from an empty CarryOver, the same again.
Split SplitFile(const std::string& bytes, uint32_t heap_bytes = 400 * 1024) {
  TempDir dir;
  dir.Write("TEXTE.TXT", bytes);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.heap_bytes = heap_bytes;
  Split split;
  auto pass = [](std::vector<std::string>& lines) {
    do {
      NextLine();
      lines.emplace_back(reinterpret_cast<const char*>(CurrentLine.text), CurrentLine.length);
    } while (!EndOfData && lines.size() < 1'000'000);
  };
  split.exit_code = RunOnMachine(settings, [&] {
                      OpenExisting(TextFile, MakeText("TEXTE.TXT"), 1);
                      CheckIo();
                      OpenReader(-1);
                      pass(split.lines);
                      split.carry_at_end = CarryOver.length;
                      RewindReader();
                      CarryOver.length = 0;
                      pass(split.second_pass);
                    }).outcome.exit_code;
  return split;
}

TEST(Splitter, BytesGiveTheseDisplayLines) {
  const std::string x79 = Chars(79, 'x'), x80 = Chars(80, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF ends lines; the end comes with the dropped LF", "abc\r\ndef\r\n", {"abc", "def"}},
      {"LF alone", "abc\ndef\n", {"abc", "def"}},
      {"CR alone drops the byte after it", "abc\rdef", {"abc", "ef"}},
      {"CR LF CR LF", "\r\n\r\n", {"", ""}},
      {"a CR that ends the data", "abc\r", {"abc"}},
      {"a last line without a line end", "abc\r\ndef", {"abc", "def"}},
      {"79 characters", x79 + "\r\n", {x79}},
      {"LF in column 80", x79 + "\nab", {x79, "ab"}},
      {"80 letters: a mark alone follows", x80 + "\r\n", {x80, M}},
      {"100 letters", Chars(100, 'x') + "\r\n", {x80, M + Chars(20, 'x')}},
      {"200 letters wrap twice", Chars(200, 'x') + "\r\n", {x80, M + x79, M + Chars(41, 'x')}},
      {"a blank in column 70", Chars(69, 'x') + " " + Chars(20, 'y') + "\r\n",
       {Chars(69, 'x') + " ", M + Chars(20, 'y')}},
      {"a blank in column 60 is no break", Chars(59, 'x') + " " + Chars(30, 'y') + "\r\n",
       {Chars(59, 'x') + " " + Chars(20, 'y'), M + Chars(10, 'y')}},
      {"a blank in column 61 is", Chars(60, 'x') + " " + Chars(30, 'y') + "\r\n",
       {Chars(60, 'x') + " ", M + Chars(30, 'y')}},
      {"the right-most break wins", Chars(62, 'x') + " " + Chars(9, 'y') + " " + Chars(20, 'z') + "\r\n",
       {Chars(62, 'x') + " " + Chars(9, 'y') + " ", M + Chars(20, 'z')}},
      {"a blank in column 80", x79 + " abc\r\n", {x79 + " ", M + "abc"}},
      {"FFh is a break", Chars(70, 'x') + "\xFF" + Chars(20, 'y') + "\r\n",
       {Chars(70, 'x') + "\xFF", M + Chars(20, 'y')}},
      {"00h is a break", Chars(64, 'x') + M + Chars(30, 'y') + "\r\n", {Chars(64, 'x') + M, M + Chars(30, 'y')}},
      {"tabs to stops of 8", "\tz\r\n1234567\tz\r\n12345678\tz", {Chars(8, ' ') + "z", "1234567 z", "12345678" + Chars(8, ' ') + "z"}},
      {"a tab in column 77 fills the line", Chars(76, 'x') + "\tabc\r\n", {Chars(76, 'x') + "    ", M + "abc"}},
      {"a tab first on a continuation line", x80 + "\tz\r\n", {x80, M + Chars(7, ' ') + "z"}},
      {"carried blanks of a tab are not expanded again", Chars(70, 'x') + "\t" + Chars(12, 'y') + "\r\n",
       {Chars(70, 'x') + "  ", M + Chars(12, 'y')}},
      {"a full last line is kept whole", Chars(70, 'x') + " " + Chars(9, 'y'), {Chars(70, 'x') + " " + Chars(9, 'y')}},
      {"a full last line without a break", x80, {x80}},
      {"a last byte past column 80", x80 + "y", {x80, M + "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Split split = SplitFile(c.bytes);
    ASSERT_EQ(split.exit_code, 0);
    EXPECT_EQ(split.lines, c.lines);
    EXPECT_EQ(split.second_pass, c.lines);
  }
}

TEST(Splitter, AFullLastLineCarriesNothing) {
  for (const std::string& bytes : {Chars(70, 'x') + " " + Chars(9, 'y'), Chars(80, 'x'), Chars(76, 'x') + "\t"}) {
    Split split = SplitFile(bytes);
    EXPECT_EQ(split.lines.size(), 1u);
    EXPECT_EQ(split.lines[0].size(), 80u);
    EXPECT_EQ(split.carry_at_end, 0);
  }
}

// A text with every kind of byte the splitter treats apart, split through buffers of several
// sizes: the block boundaries fall on CR LF pairs, tabs and wraps, and the lines stay the same.
TEST(Splitter, BlockBoundariesChangeNoLine) {
  std::string text;
  uint32_t seed = 12345;
  const std::string pieces[] = {"\r\n", "\n", "\r", "\t", " ", "\xFF", std::string(1, '\0'), "mot"};
  while (text.size() < 20000) {
    seed = seed * 1103515245u + 12345u;
    uint32_t pick = (seed >> 16) % 40;
    text += pick < 8 ? pieces[pick] : std::string(1, static_cast<char>('a' + pick % 26));
    if (pick == 39) text += Chars(90 + (seed >> 8) % 40, 'L');  // long lines that wrap
  }
  text += "\r\n";
  const Split whole = SplitFile(text);
  ASSERT_EQ(whole.exit_code, 0);
  ASSERT_GT(whole.lines.size(), 500u);
  EXPECT_EQ(whole.second_pass, whole.lines);
  for (uint32_t heap : {256u, 257u, 300u, 4099u}) {
    SCOPED_TRACE(heap);
    Split small = SplitFile(text, heap);
    ASSERT_EQ(small.exit_code, 0);
    EXPECT_TRUE(small.lines == whole.lines);
    EXPECT_TRUE(small.second_pass == whole.lines);
  }
}

// The first pass's way over `bytes` (see CountAsTheFirstPass).
fuzzing::CountedPass CountFile(const std::string& bytes, uint32_t heap_bytes, uint8_t stop_code) {
  TempDir dir;
  dir.Write("TEXTE.TXT", bytes);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.heap_bytes = heap_bytes;
  fuzzing::CountedPass counted;
  RunOnMachine(settings, [&] {
    OpenExisting(TextFile, MakeText("TEXTE.TXT"), 1);
    CheckIo();
    OpenReader(-1);
    fuzzing::CountAsTheFirstPass(counted, stop_code, 1'000'000);
  });
  return counted;
}

// The display lines of `bytes` by the splitter's rules, a byte at a time: the model the
// word-at-a-time splitter is held to.
std::vector<std::string> ModelLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t next = 0;
  bool end = bytes.empty();
  auto take = [&]() -> char {
    if (end) return '\0';
    const char c = bytes[next++];
    end = next == bytes.size();
    return c;
  };
  std::string carry;
  do {
    std::string line = carry;
    for (;;) {
      const char c = take();
      line += c;
      if (c == '\t') {
        line.back() = ' ';
        while (line.size() % 8 != 0 && line.size() < 80) line += ' ';
      }
      if (end || c == '\r' || c == '\n' || line.size() >= 80) break;
    }
    if (line.back() == '\r') {
      line.pop_back();
      take();
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    carry.clear();
    if (line.size() == 80 && !end) {
      size_t brk = 80;
      while (brk > 60 && !IsBlankCharacter(static_cast<uint8_t>(line[brk - 1]))) --brk;
      if (brk == 60) brk = 80;
      carry = M + line.substr(brk);
      line.resize(brk);
    }
    lines.push_back(line);
  } while (!end);
  return lines;
}

// Texts drawn from the bytes the splitter treats apart and from runs of letters, short and
// long, through read blocks of several sizes: every line as the model gives it.
TEST(Splitter, LinesAreTheModelsOnDrawnTexts) {
  const std::string pieces[] = {"\r\n", "\n", "\r", "\t", " ", "\xFF", M, "\x0B", "\x0C", "\x9C", "\x82"};
  uint32_t seed = 99;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const size_t size = 1 + next() % (round < 30 ? 300 : 6000);
    while (text.size() < size) {
      const uint32_t pick = next() % 24;
      if (pick < 11) text += pieces[pick];
      else text += Chars(pick < 20 ? 1 + next() % 12 : 60 + next() % 120, static_cast<char>('a' + pick));
    }
    text.resize(size);
    const std::vector<std::string> model = ModelLines(text);
    for (uint32_t heap : {256u + next() % 700, 400u * 1024}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", heap " << heap);
      const Split split = SplitFile(text, heap);
      ASSERT_EQ(split.exit_code, 0);
      ASSERT_EQ(split.lines, model);
      ASSERT_EQ(split.second_pass, model);
      // Counted as the first pass counts: the same number and widest line; the lines formed are
      // the model's, and with a stop code every line holding one is formed.
      size_t widest = 0;
      for (const std::string& line : model) widest = std::max(widest, line.size());
      for (uint8_t stop : {uint8_t{0}, uint8_t{0x9C}}) {
        const fuzzing::CountedPass counted = CountFile(text, heap, stop);
        ASSERT_EQ(counted.tally.lines, model.size());
        ASSERT_EQ(counted.tally.widest, widest);
        size_t next_formed = 0;
        for (size_t k = 0; k < model.size(); ++k) {
          const bool formed = next_formed < counted.formed.size() && counted.formed[next_formed].first == k;
          if (formed) {
            ASSERT_EQ(counted.formed[next_formed++].second, model[k]) << "line " << k;
          }
          const bool high = std::any_of(model[k].begin(), model[k].end(), [stop](char c) { return static_cast<uint8_t>(c) >= stop; });
          if (stop != 0 && high) {
            ASSERT_TRUE(formed) << "line " << k;
          }
        }
      }
    }
  }
}

}  // namespace
