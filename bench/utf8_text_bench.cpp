// The conversion of a UTF-8 text into code page 850 (once per open of the file), over
// 20,000,000 bytes of French prose, beside the scan that leaves a code page 850 or a plain
// ASCII text as it is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "code_page_850.h"
#include "utf8_text.h"

namespace {

constexpr size_t kTextBytes = 20'000'000;

// Lines of 40 to 110 bytes of French words, ended by CR LF, in code page 850.
std::string FrenchProseInCodePage850() {
  static const char* const kWords[] = {
      "Le",  "soleil", "se",   "levait", "sur",     "la",     "vall\x82" "e", "et",   "les",  "enfants",
      "d\x82j\x85", "partis", "vers", "l'\x82" "cole", "du", "village", "chantaient", "une", "chanson",
      "apprise", "\x85", "No\x89l", "pr\x8As", "de", "for\x88t", "o\x97", "gar\x87on", "\x82t\x82",
      "\xAE" "c\x9Cur\xAF",
  };
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::string text;
  text.reserve(kTextBytes + 128);
  while (text.size() < kTextBytes) {
    const size_t length = 40 + next() % 71;
    std::string line = kWords[next() % kWordCount];
    while (line.size() < length) {
      line += ' ';
      line += kWords[next() % kWordCount];
    }
    text += line + "\r\n";
  }
  text.resize(kTextBytes);
  return text;
}

void Convert(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::unique_ptr<ConvertedText> converted = ConvertUtf8Text(text);
    benchmark::DoNotOptimize(converted.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ConvertUtf8Prose(benchmark::State& state) {
  static const std::string text = Cp850ToUtf8(FrenchProseInCodePage850()).substr(0, kTextBytes);
  Convert(state, text);
}
BENCHMARK(BM_ConvertUtf8Prose)->Unit(benchmark::kMillisecond);

void BM_LeaveCodePage850Prose(benchmark::State& state) {
  static const std::string text = FrenchProseInCodePage850();
  Convert(state, text);
}
BENCHMARK(BM_LeaveCodePage850Prose)->Unit(benchmark::kMillisecond);

void BM_LeaveAsciiText(benchmark::State& state) {
  static const std::string text(kTextBytes, 'a');
  Convert(state, text);
}
BENCHMARK(BM_LeaveAsciiText)->Unit(benchmark::kMillisecond);

}  // namespace
