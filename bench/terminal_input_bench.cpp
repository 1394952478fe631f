// The terminal host's input decoder on 4 MB that arrive in reads of 4096 bytes, as the host
// reads them: a control sequence that never ends (ESC [ and digits), and as many typed keys.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "terminal_input.h"

namespace {

constexpr size_t kInputBytes = 4 << 20;
constexpr size_t kReadBytes = 4096;

void DecodeInReads(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    TerminalInputDecoder decoder;
    std::vector<HostEvent> events;
    for (size_t at = 0; at < input.size(); at += kReadBytes) {
      decoder.Feed(std::string_view(input).substr(at, kReadBytes), 0, events);
      events.clear();
    }
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_UnfinishedSequenceOf4Mb(benchmark::State& state) {
  DecodeInReads(state, "\x1b[" + std::string(kInputBytes - 2, '1'));
}
BENCHMARK(BM_UnfinishedSequenceOf4Mb)->Unit(benchmark::kMillisecond);

void BM_TypedKeysOf4Mb(benchmark::State& state) {
  std::string keys;
  while (keys.size() < kInputBytes) keys += "abc\x1b[B\x1b[<0;10;5M";
  keys.resize(kInputBytes);
  DecodeInReads(state, keys);
}
BENCHMARK(BM_TypedKeysOf4Mb)->Unit(benchmark::kMillisecond);

}  // namespace
