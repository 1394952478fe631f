// Whole runs of Feuilloir through the headless host on texts of 20,000,000 bytes: the time from
// start to the scroll view's first screen (both passes and the screen image), and to the
// refusal of a text whose image needs more extended memory than the driver can give.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "headless_host.h"
#include "host.h"
#include "key_words.h"
#include "machine.h"
#include "platform/platform.h"

namespace {

constexpr size_t kTextBytes = 20'000'000;

// French-like prose in code page 850: paragraphs of 1 to 7 lines of 40 to 110 bytes, 3 in 100
// of 111 to 230, ending in CR LF, between empty lines: about 426,000 display lines, a screen
// image above 65,535 KB.
std::string Prose(size_t size) {
  static const char* const kWords[] = {"le", "la", "les", "un", "une", "des", "et", "dans", "pour",
                                       "avec", "maison", "jardin", "rivi\x8Are", "for\x88t", "chemin",
                                       "lumi\x8Are", "matin", "soir", "\x82t\x82", "\x85", "d\x82j\x85"};
  std::mt19937 random(7);
  std::string text;
  text.reserve(size + 2000);
  while (text.size() < size) {
    for (size_t lines = 1 + random() % 7; lines > 0; --lines) {
      size_t target = random() % 100 < 3 ? 111 + random() % 120 : 40 + random() % 71;
      std::string line;
      while (line.size() < target) line += std::string(kWords[random() % 21]) + " ";
      line.pop_back();
      text += line + "\r\n";
    }
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

// 20,000,000 line ends: 20,000,001 display lines, whose image of 3,125,001 KB is more than the
// driver has free.
std::string LineEnds(size_t size) { return std::string(size, '\n'); }

std::string ShortLines(size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() + 20 <= size) text += "courte ligne 20 oc\r\n";
  text.resize(size, '.');
  return text;
}

// Ends the view at the first wait for input and times it.
class FirstScreenHost : public Host {
 public:
  void Idle(Machine& machine) override {
    if (!seen_first_) {
      seen_first_ = true;
      first_ = std::chrono::steady_clock::now();
    }
    machine.PushKey(key_words::kEscape);
  }
  void RedirectedOutput(const uint8_t*, size_t) override {}
  void Ended(Machine&, int) override {}
  bool seen_first_ = false;
  std::chrono::steady_clock::time_point first_;
};

std::filesystem::path WriteText(const std::string& name, const std::string& text) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

void RunToFirstScreen(benchmark::State& state, const std::filesystem::path& path) {
  MachineSettings settings;
  settings.drives = {{'C', path.parent_path().string()}};
  settings.current_directory = path.parent_path().string();
  settings.arguments = {path.filename().string()};
  for (auto _ : state) {
    FirstScreenHost host;
    auto start = std::chrono::steady_clock::now();
    RunProgram(settings, host, ProgramMain);
    auto end = host.seen_first_ ? host.first_ : std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}

void BM_ProseToFirstScreen(benchmark::State& state) {
  static const std::filesystem::path path = WriteText("feuilloir-bench-prose.txt", Prose(kTextBytes));
  RunToFirstScreen(state, path);
}

void BM_ShortLinesToFirstScreen(benchmark::State& state) {
  static const std::filesystem::path path = WriteText("feuilloir-bench-lines20.txt", ShortLines(kTextBytes));
  RunToFirstScreen(state, path);
}

void BM_LineEndsToRefusal(benchmark::State& state) {
  static const std::filesystem::path path = WriteText("feuilloir-bench-lineends.txt", LineEnds(kTextBytes));
  RunToFirstScreen(state, path);
}

void BM_OneLineToFirstScreen(benchmark::State& state) {
  static const std::filesystem::path path = WriteText("feuilloir-bench-oneline.txt", std::string(kTextBytes, 'a'));
  RunToFirstScreen(state, path);
}

}  // namespace

BENCHMARK(BM_ProseToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortLinesToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineEndsToRefusal)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLineToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
