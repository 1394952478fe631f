// One whole pass of the reader and the line splitter, as the first pass makes it (widest line,
// line count, Western letters), over 20,000,000-byte texts, beside `wc -l` on the same file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_texts.h"
#include "font/western_font.h"
#include "headless_host.h"
#include "machine.h"
#include "platform/platform.h"
#include "textin/reader.h"
#include "textin/splitter.h"

namespace {

constexpr size_t kTextBytes = 20'000'000;

std::string TwentyByteLines() {
  std::string text;
  text.reserve(kTextBytes);
  while (text.size() < kTextBytes) text += "ligne de vingt oct\r\n";
  text.resize(kTextBytes);
  return text;
}

class QuietHost : public Host {
 public:
  void Idle(Machine&) override { throw InputExhausted{}; }
  void RedirectedOutput(const uint8_t*, size_t) override {}
  void Ended(Machine&, int) override {}
};

struct PassResult {
  uint32_t lines;
  uint16_t widest;
  bool western;
};
PassResult pass_result;
bool test_western;
bool counting;  // lines counted where they can be, as the first pass does, or all formed

void FirstPass() {
  OpenExisting(TextFile, MakeText("TEXTE.TXT"), 1);
  CheckIo();
  OpenReader(-1);
  PassResult result{};
  LineTally tally{0, 0};
  do {
    if (counting) CountLines(tally, test_western && !result.western ? kLowestWesternCode : 0);
    NextLine();
    if (CurrentLine.length > tally.widest) tally.widest = CurrentLine.length;
    if (test_western && !result.western) result.western = HoldsWesternCode(CurrentLine);
    ++tally.lines;
  } while (!EndOfData);
  FreeReader();
  result.lines = tally.lines;
  result.widest = tally.widest;
  pass_result = result;
}

// A directory of its own with the text as TEXTE.TXT, removed at the end of the process.
struct TextDirectory {
  explicit TextDirectory(const std::string& text) {
    path = std::filesystem::temp_directory_path() / ("feuilloir-pass-" + std::to_string(std::rand()));
    std::filesystem::create_directories(path);
    std::ofstream(path / "TEXTE.TXT", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ~TextDirectory() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

const TextDirectory& French() {
  static const TextDirectory directory(FrenchProse(kTextBytes));
  return directory;
}
const TextDirectory& Short() {
  static const TextDirectory directory(TwentyByteLines());
  return directory;
}

// state.range(0): 1 to test every character against the Western codes, as the first pass does;
// state.range(1): 1 to count the lines that need not be formed, as the first pass does.
void PassOver(benchmark::State& state, const TextDirectory& text) {
  test_western = state.range(0) != 0;
  counting = state.range(1) != 0;
  MachineSettings settings;
  settings.drives = {{'C', text.path.string()}};
  settings.current_directory = text.path.string();
  for (auto _ : state) {
    QuietHost host;
    RunOutcome outcome = RunProgram(settings, host, FirstPass);
    if (outcome.exit_code != 0) state.SkipWithError("the pass failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
  state.counters["lines"] = pass_result.lines;
  state.counters["widest"] = pass_result.widest;
}

// The floor: counting the line ends of the same file with wc -l (process start included).
void WordCount(benchmark::State& state, const TextDirectory& text) {
  const std::string command = "wc -l < '" + (text.path / "TEXTE.TXT").string() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
}

void BM_FirstPassFrench(benchmark::State& state) { PassOver(state, French()); }
void BM_FirstPassTwentyByteLines(benchmark::State& state) { PassOver(state, Short()); }
void BM_WcLinesFrench(benchmark::State& state) { WordCount(state, French()); }
void BM_WcLinesTwentyByteLines(benchmark::State& state) { WordCount(state, Short()); }

BENCHMARK(BM_FirstPassFrench)->ArgNames({"western", "counting"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcLinesFrench)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassTwentyByteLines)->ArgNames({"western", "counting"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcLinesTwentyByteLines)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
