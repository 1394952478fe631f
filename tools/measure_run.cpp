// measure_run FILE: one whole run of Feuilloir through the headless host on FILE, timing the
// start to the first screen, End, one Down and Escape, and the peak memory of the process,
// beside the number of display lines and the size of the screen image.
// Prints one line of figures: run it once per file (peak memory is the process's).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/viewer.h"
#include "headless_host.h"
#include "host.h"
#include "key_words.h"
#include "machine.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Presses End, then Down, then Escape, noting the time of each wait for input.
class TimingHost : public Host {
 public:
  void Idle(Machine& machine) override {
    Clock::time_point now = Clock::now();
    if (waits_ < 4) times_[waits_] = now;
    static const uint16_t kKeys[] = {key_words::kEnd, key_words::kDown, key_words::kUp, key_words::kEscape};
    if (waits_ >= 4) throw InputExhausted{};
    key_sent_[waits_] = Clock::now();
    machine.PushKey(kKeys[waits_++]);
  }
  void RedirectedOutput(const uint8_t*, size_t) override {}
  void Ended(Machine&, int code) override {
    end_ = Clock::now();
    exit_code_ = code;
  }

  int waits_ = 0;
  Clock::time_point times_[4];
  Clock::time_point key_sent_[4];
  Clock::time_point end_;
  int exit_code_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: measure_run FILE\n");
    return 2;
  }
  MachineSettings settings;
  settings.arguments = {argv[1]};
  TimingHost host;
  Clock::time_point start = Clock::now();
  RunOutcome outcome = RunProgram(settings, host, ProgramMain);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("exit %d", outcome.exit_code);
  if (host.waits_ > 0) std::printf("  first screen %.1f ms", Milliseconds(host.times_[0] - start));
  if (host.waits_ > 1) std::printf("  End %.3f ms", Milliseconds(host.times_[1] - host.key_sent_[0]));
  if (host.waits_ > 2) std::printf("  Down %.3f ms", Milliseconds(host.times_[2] - host.key_sent_[1]));
  if (host.waits_ > 3) std::printf("  Up %.3f ms", Milliseconds(host.times_[3] - host.key_sent_[2]));
  if (host.waits_ == 0) std::printf("  to the end %.1f ms", Milliseconds(host.end_ - start));
  std::printf("  peak memory %.1f MB  (%u display lines, image %d KB)\n", usage.ru_maxrss / 1024.0,
              static_cast<unsigned>(LineCount), static_cast<int>(XmsBlockKb));
  return 0;
}
