// The conversion of a UTF-8 text into code page 850 (once per open of the file), over
// 20,000,000 bytes of French prose, beside the scan that leaves a code page 850 or a plain
// ASCII text as it is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_texts.h"
#include "code_page_850.h"
#include "utf8_text.h"

namespace {

constexpr size_t kTextBytes = 20'000'000;

void Convert(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::unique_ptr<ConvertedText> converted = ConvertUtf8Text(text);
    benchmark::DoNotOptimize(converted.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ConvertUtf8Prose(benchmark::State& state) {
  static const std::string text = Cp850ToUtf8(FrenchProse(kTextBytes));
  Convert(state, text);
}
BENCHMARK(BM_ConvertUtf8Prose)->Unit(benchmark::kMillisecond);

void BM_LeaveCodePage850Prose(benchmark::State& state) {
  static const std::string text = FrenchProse(kTextBytes);
  Convert(state, text);
}
BENCHMARK(BM_LeaveCodePage850Prose)->Unit(benchmark::kMillisecond);

void BM_LeaveAsciiText(benchmark::State& state) {
  static const std::string text(kTextBytes, 'a');
  Convert(state, text);
}
BENCHMARK(BM_LeaveAsciiText)->Unit(benchmark::kMillisecond);

}  // namespace
