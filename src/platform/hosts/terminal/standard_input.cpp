#include "standard_input.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host_clock.h"
#include "machine.h"
#include "utf8_text.h"

namespace {

constexpr int kNoticeAfterMs = 500;
constexpr size_t kChunk = 1u << 20;

constexpr char kNotice[] = "Feuilloir lit le texte de l'entrée standard… (Ctrl+C interrompt)\r\n";

}  // namespace

bool WriteWhole(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadStandardInput(int input_fd, int notice_fd, bool utf8_texts, std::string& host_path, std::string& error) {
  const int file = memfd_create("feuilloir-entree-standard", MFD_CLOEXEC);
  if (file < 0) {
    error = "impossible de garder le texte de l'entrée standard";
    return false;
  }
  Utf8Look look = Utf8Look::kAsciiSoFar;
  std::string unseen;  // the start of a character cut by the end of a chunk
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  int64_t total = 0;
  const int64_t notice_at = NowMs() + kNoticeAfterMs;
  bool noticed = false;
  for (;;) {
    // A text of more than kLongestText bytes of ASCII, or of bytes that are no UTF-8, is too
    // long whatever follows.
    const bool utf8 = utf8_texts && look == Utf8Look::kUtf8SoFar;
    const int64_t limit = (utf8 ? kLongestConvertedFile : kLongestText) + 1;
    if (total >= limit) break;
    if (!noticed) {
      struct pollfd in = {input_fd, POLLIN, 0};
      const int64_t left = notice_at - NowMs();
      if (left <= 0 || poll(&in, 1, static_cast<int>(left)) == 0) {
        WriteWhole(notice_fd, kNotice, sizeof kNotice - 1);
        noticed = true;
      }
    }
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunk), limit - total));
    ssize_t got = read(input_fd, chunk.get(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) {
      struct pollfd in = {input_fd, POLLIN, 0};
      poll(&in, 1, 100);
      continue;
    }
    if (got < 0) {
      close(file);
      error = "impossible de lire l'entrée standard";
      return false;
    }
    if (got > 0 && !WriteWhole(file, chunk.get(), static_cast<size_t>(got))) {
      close(file);
      error = "impossible de garder le texte de l'entrée standard";
      return false;
    }
    total += got;
    if (look != Utf8Look::kNotUtf8) {
      // The chunk is looked at where it lies; only a character cut by the last one's end is
      // joined to the bytes that follow it.
      std::string_view bytes(chunk.get(), static_cast<size_t>(got));
      std::string joined;
      if (!unseen.empty()) {
        joined = unseen;
        joined.append(bytes);
        bytes = joined;
      }
      size_t seen = 0;
      const Utf8Look now = LookAtUtf8(bytes, got == 0, seen);
      if (now != Utf8Look::kAsciiSoFar) look = now;
      unseen.assign(bytes.substr(seen));
    }
    if (got == 0) break;
  }
  host_path = "/proc/self/fd/" + std::to_string(file);
  return true;
}
