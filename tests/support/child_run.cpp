#include "child_run.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/screen_image.h"
#include "app/viewer.h"
#include "machine_run.h"
#include "screen_text.h"

namespace {

// The glyphs of the 25 rows, joined.
std::string ScreenText(const ScreenState& screen) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) text += RowText(screen, row);
  return text;
}

int64_t OpenDescriptors() {
  int64_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The report: numbers as 8 bytes, texts as their length and bytes.
void PutNumber(std::string& out, uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }
void PutText(std::string& out, const std::string& text) {
  PutNumber(out, text.size());
  out += text;
}

struct Reader {
  const std::string& in;
  size_t at = 0;
  uint64_t Number() {
    uint64_t value = 0;
    if (at + sizeof value <= in.size()) std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  std::string Text() {
    const uint64_t length = Number();
    std::string text = at + length <= in.size() ? in.substr(at, length) : std::string();
    at += length;
    return text;
  }
};

constexpr uid_t kNobody = 65534;

// The process's address space now, from /proc/self/status (VmSize, in KB).
uint64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmSize:") {
      uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
  return 0;
}

// Sets the soft limit of `resource` to `value`, or back to the hard limit when not given.
void SoftLimit(int resource, std::optional<uint64_t> value) {
  rlimit limit;
  getrlimit(resource, &limit);
  limit.rlim_cur = value ? static_cast<rlim_t>(*value) : limit.rlim_max;
  setrlimit(resource, &limit);
}

}  // namespace

ChildRun RunInChild(const MachineSettings& settings, const Script& script, int seconds, bool as_nobody,
                    const ChildLimits& limits) {
  ChildRun result;
  int channel[2];
  if (pipe(channel) != 0) {
    result.failure = "no pipe";
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string out;
    if (as_nobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      PutNumber(out, 1);
    } else {
      PutNumber(out, 0);
      const int64_t before = OpenDescriptors();
      const uint64_t space = AddressSpaceBytes();
      if (limits.address_space_growth) SoftLimit(RLIMIT_AS, space + *limits.address_space_growth);
      if (limits.processes) SoftLimit(RLIMIT_NPROC, limits.processes);
      HeadlessRun run;
      try {
        run = RunHeadless(settings, script);
      } catch (const std::exception& e) {
        // Never back into the test in the child: the exception is the run's failure.
        run.outcome.internal_error = std::string("an exception escaped the run: ") + e.what();
      }
      SoftLimit(RLIMIT_AS, std::nullopt);
      SoftLimit(RLIMIT_NPROC, std::nullopt);
      PutNumber(out, static_cast<uint64_t>(OpenDescriptors() - before));
      PutNumber(out, static_cast<uint64_t>(run.outcome.exit_code));
      PutNumber(out, run.outcome.input_exhausted);
      PutText(out, run.outcome.internal_error);
      PutNumber(out, run.frames.size());
      for (const ScreenState& frame : run.frames) PutText(out, ScreenText(frame));
      PutText(out, ScreenText(run.final_screen));
      PutNumber(out, run.xms_blocks_at_end);
      PutNumber(out, LineCount);
      PutNumber(out, TotalRows);
      PutNumber(out, ViewMode);
    }
    for (size_t sent = 0; sent < out.size();) {
      const ssize_t n = write(channel[1], out.data() + sent, out.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);

  std::string in;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{channel[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t n = read(channel[0], chunk, sizeof chunk);
    if (n <= 0) break;
    in.append(chunk, static_cast<size_t>(n));
  }
  close(channel[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (timed_out) {
    result.failure = "no end after " + std::to_string(seconds) + " s: the run hangs";
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.failure = std::string("the run died of signal ") + strsignal(WTERMSIG(status));
    return result;
  }
  Reader reader{in};
  if (in.empty()) {
    result.failure = "the run ended without a report";
    return result;
  }
  if (reader.Number() != 0) {
    result.identity_refused = true;
    return result;
  }
  result.leaked_descriptors = static_cast<int64_t>(reader.Number());
  result.exit_code = static_cast<int>(static_cast<int64_t>(reader.Number()));
  result.input_exhausted = reader.Number() != 0;
  result.internal_error = reader.Text();
  for (uint64_t k = reader.Number(); k > 0 && reader.at < in.size(); --k) result.frames.push_back(reader.Text());
  result.final_screen = reader.Text();
  result.xms_blocks_at_end = reader.Number();
  result.line_count = static_cast<uint32_t>(reader.Number());
  result.total_rows = static_cast<uint32_t>(reader.Number());
  result.view_mode = static_cast<uint8_t>(reader.Number());
  result.reported = reader.at == in.size();
  if (!result.reported) result.failure = "the run's report is cut short";
  return result;
}
