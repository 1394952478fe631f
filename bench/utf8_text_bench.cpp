// The presentation of a UTF-8 text in code page 850 over 20,000,000 bytes of French prose: the
// count (once per open of the file), the reads as the program makes them (blocks of 65,535
// bytes from the start, once per pass) and the whole conversion, beside the scan that leaves a
// code page 850 or a plain ASCII text as it is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench_texts.h"
#include "code_page_850.h"
#include "utf8_text.h"

namespace {

constexpr size_t kTextBytes = 20'000'000;

void Convert(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::optional<std::string> converted = ConvertUtf8Text(text);
    benchmark::DoNotOptimize(converted);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

const std::string& Utf8Prose() {
  static const std::string text = Cp850ToUtf8(FrenchProse(kTextBytes));
  return text;
}

Utf8Source SourceOf(const std::string& text) {
  return Utf8Source{text.size(), [&text](size_t position, size_t count, char* to) {
                      std::memcpy(to, text.data() + position, count);
                      return true;
                    }};
}

void BM_CountUtf8Prose(benchmark::State& state) {
  const std::string& text = Utf8Prose();
  for (auto _ : state) {
    bool short_of_memory = false;
    std::unique_ptr<Utf8Layout> layout = CountUtf8Text(SourceOf(text), short_of_memory);
    benchmark::DoNotOptimize(layout.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CountUtf8Prose)->Unit(benchmark::kMillisecond);

void BM_ReadUtf8Prose(benchmark::State& state) {
  const std::string& text = Utf8Prose();
  bool short_of_memory = false;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(SourceOf(text), short_of_memory);
  std::unique_ptr<uint8_t[]> block(new uint8_t[65535]);
  for (auto _ : state) {
    std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, SourceOf(text));
    while (reader->Read(block.get(), 65535) != 0) {
    }
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadUtf8Prose)->Unit(benchmark::kMillisecond);

void BM_ConvertUtf8Prose(benchmark::State& state) { Convert(state, Utf8Prose()); }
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
