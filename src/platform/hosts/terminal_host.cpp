#include "terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// How long one idle poll waits for input. The program polls in tight loops; this is its brake.
constexpr int kIdleWaitMs = 10;

// What the signal handlers may touch: they set a flag and wake the poll through a pipe; only a
// crash, a second stop signal, or a program that does not come back to its input loop within
// kStopGraceSeconds of the first restores the terminal from inside a handler, with nothing but
// write() and tcsetattr().
constexpr unsigned kStopGraceSeconds = 2;
volatile sig_atomic_t StopSignal = 0;
volatile sig_atomic_t Resized = 0;
int WakePipe[2] = {-1, -1};
int EmergencyInputFd = -1;
int EmergencyOutputFd = -1;
struct termios SavedModes;
char EmergencyRestore[160];
size_t EmergencyRestoreLength = 0;
volatile sig_atomic_t EmergencyArmed = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction PreviousStop[4];
struct sigaction PreviousCrash[5];
struct sigaction PreviousResize;
struct sigaction PreviousAlarm;

void RestoreFromHandler() {
  if (!EmergencyArmed) return;
  EmergencyArmed = 0;
  ssize_t ignored = write(EmergencyOutputFd, EmergencyRestore, EmergencyRestoreLength);
  (void)ignored;
  tcsetattr(EmergencyInputFd, TCSANOW, &SavedModes);
}

void Wake() {
  char byte = 1;
  ssize_t ignored = write(WakePipe[1], &byte, 1);
  (void)ignored;
}

// Ends the process at once by `signal_number`, terminal restored.
void StopNow(int signal_number) {
  RestoreFromHandler();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void OnStopSignal(int signal_number) {
  if (StopSignal != 0) {
    StopNow(signal_number);
    return;
  }
  StopSignal = signal_number;
  alarm(kStopGraceSeconds);
  Wake();
}

// The grace after a stop signal has run out: the program is busy and polls nothing.
void OnStopGraceOver(int) { StopNow(StopSignal != 0 ? StopSignal : SIGTERM); }

void OnResize(int) {
  Resized = 1;
  Wake();
}

void OnCrash(int signal_number) {
  RestoreFromHandler();
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == signal_number) sigaction(signal_number, &PreviousCrash[i], nullptr);
  }
  std::raise(signal_number);  // delivered to the previous handler once this one returns
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

void WriteFully(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd out = {fd, POLLOUT, 0};
        poll(&out, 1, 100);
        continue;
      }
      return;  // the terminal is gone (hang-up): nothing more can be shown
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(int columns, int rows) {
  const std::string text = "Feuilloir a besoin d'une fenêtre d'au moins 80 colonnes sur 25 lignes "
                           "(actuellement " + std::to_string(columns) + " sur " +
                           std::to_string(rows) + ") : agrandissez-la pour continuer.";
  // Word-wraps by characters (the text is UTF-8); a word longer than the line is cut.
  std::vector<std::string> lines;
  std::string line, word;
  size_t line_chars = 0, word_chars = 0;
  size_t width = columns > 0 ? static_cast<size_t>(columns) : 1;
  auto flush_word = [&] {
    if (word.empty()) return;
    if (line_chars > 0 && line_chars + 1 + word_chars > width) {
      lines.push_back(line);
      line.clear();
      line_chars = 0;
    }
    if (line_chars > 0) {
      line += ' ';
      ++line_chars;
    }
    line += word;
    line_chars += word_chars;
    word.clear();
    word_chars = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      flush_word();
      continue;
    }
    if ((c & 0xC0) != 0x80) {
      if (word_chars == width) flush_word();
      ++word_chars;
    }
    word += static_cast<char>(c);
  }
  flush_word();
  if (!line.empty()) lines.push_back(line);
  if (rows > 0 && lines.size() > static_cast<size_t>(rows)) lines.resize(static_cast<size_t>(rows));
  return lines;
}

TerminalHost::TerminalHost(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}

TerminalHost::~TerminalHost() { Restore(); }

bool TerminalHost::Start(std::string& error) {
  if (tcgetattr(input_fd_, &SavedModes) != 0) {
    error = "l'entrée standard n'est pas un terminal";
    return false;
  }
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "impossible de préparer l'attente des signaux";
    return false;
  }
  terminfo_ = ReadTerminfo(output_fd_);
  decoder_ = TerminalInputDecoder(EscapeDelayMs(std::getenv("ESCDELAY")));
  for (const auto& [sequence, key_word] : terminfo_.keys) decoder_.AddKeySequence(sequence, key_word);
  painter_ = TerminalPainter(terminfo_.cursor_shapes);

  // What gives the terminal back, in this order: colours, mouse reports, cursor shape and
  // visibility, auto-margin. The terminal modes follow through tcsetattr.
  restore_ = "\x1b[0m\x1b[?1006l\x1b[?1000l";
  if (terminfo_.cursor_shapes) {
    restore_ += terminfo_.cursor_shape_reset.empty() ? "\x1b[0 q" : terminfo_.cursor_shape_reset;
  }
  restore_ += "\x1b[?25h\x1b[?7h";
  // From a handler the prompt goes below whatever the screen shows.
  std::string emergency = restore_ + "\x1b[999;1H\r\n";
  if (emergency.size() > sizeof EmergencyRestore) emergency = "\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?25h\x1b[?7h\r\n";
  std::memcpy(EmergencyRestore, emergency.data(), emergency.size());
  EmergencyRestoreLength = emergency.size();
  EmergencyInputFd = input_fd_;
  EmergencyOutputFd = output_fd_;
  StopSignal = 0;
  Resized = 0;

  struct termios raw = SavedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(input_fd_, TCSANOW, &raw);
  active_ = true;
  EmergencyArmed = 1;

  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStopSignal;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &PreviousStop[i]);
  action.sa_handler = OnStopGraceOver;
  sigaction(SIGALRM, &action, &PreviousAlarm);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &PreviousResize);
  action.sa_handler = OnCrash;
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &action, &PreviousCrash[i]);

  // What the shell showed goes up into the scroll-back first; then the screen starts empty.
  struct winsize size = {};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows_ = size.ws_row;
  std::string start = "\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[0m";
  AppendMove(start, 998, 0);
  start += std::string(static_cast<size_t>(rows_), '\n');
  Write(start);
  UpdateSize(true);
  return true;
}

void TerminalHost::Restore() {
  if (!active_) return;
  active_ = false;
  alarm(0);
  EmergencyArmed = 0;
  Write(restore_);
  // TCSAFLUSH: the output has gone out (mouse reports are off) and the mouse reports or keys
  // still unread are dropped rather than typed into the shell.
  tcsetattr(input_fd_, TCSAFLUSH, &SavedModes);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &PreviousStop[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &PreviousCrash[i], nullptr);
  sigaction(SIGWINCH, &PreviousResize, nullptr);
  sigaction(SIGALRM, &PreviousAlarm, nullptr);
  close(WakePipe[0]);
  close(WakePipe[1]);
  WakePipe[0] = WakePipe[1] = -1;
}

void TerminalHost::Write(const std::string& bytes) { WriteFully(output_fd_, bytes.data(), bytes.size()); }

void TerminalHost::RedirectedOutput(const uint8_t* bytes, size_t count) {
  WriteFully(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void TerminalHost::UpdateSize(bool redraw) {
  struct winsize size = {};
  int columns = 80, rows = 25;
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  bool was_small = too_small_;
  bool changed = redraw || columns != columns_ || rows != rows_;
  columns_ = columns;
  rows_ = rows;
  too_small_ = columns < 80 || rows < 25;
  if (too_small_) {
    if (!was_small || changed) {
      std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      std::vector<std::string> lines = SmallTerminalNotice(columns, rows);
      for (size_t i = 0; i < lines.size(); ++i) {
        AppendMove(notice, static_cast<int>(i), 0);
        notice += lines[i];
      }
      Write(notice);
    }
  } else if (was_small || changed) {
    // The terminal may have moved or reflowed what it showed: draw everything again.
    Write("\x1b[0m\x1b[H\x1b[2J");
    painter_.Invalidate();
    presented_ = false;
  }
}

void TerminalHost::Present(Machine& machine) {
  if (too_small_) return;
  machine.CaptureScreen(current_);
  if (presented_ && current_.SameAs(shown_)) return;
  std::string frame = painter_.Paint(current_);
  if (!frame.empty()) Write(frame);
  shown_ = current_;
  presented_ = true;
}

void TerminalHost::Deliver(Machine& machine) {
  // Keys go into the BIOS queue in order; a button change ends the batch, so that a press
  // and its release never fall into the same poll of the mouse driver.
  size_t used = 0;
  while (used < queue_.size()) {
    const TerminalEvent& event = queue_[used++];
    if (event.kind == TerminalEvent::kKey) {
      machine.PushKey(event.key_word);
    } else {
      machine.SetMouseButton(event.button, event.down);
      break;
    }
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(used));
}

void TerminalHost::StopForSignal() {
  caught_signal_ = StopSignal;
  throw InputExhausted{};
}

void TerminalHost::Idle(Machine& machine) {
  if (StopSignal != 0) StopForSignal();
  if (Resized) {
    Resized = 0;
    UpdateSize(false);
  }
  Present(machine);
  if (!queue_.empty()) {
    Deliver(machine);
    return;
  }

  int wait_ms = kIdleWaitMs;
  int64_t deadline = decoder_.Deadline();
  if (deadline >= 0) {
    int64_t left = deadline - NowMs();
    if (left < wait_ms) wait_ms = left < 0 ? 0 : static_cast<int>(left);
  }
  struct pollfd watched[2] = {{input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int ready = poll(watched, 2, wait_ms);
  if (ready > 0 && (watched[1].revents & POLLIN)) {
    char drain[64];
    while (read(WakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (StopSignal != 0) StopForSignal();
  if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t bytes[4096];
    ssize_t count = read(input_fd_, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up: end as SIGHUP would.
      StopSignal = SIGHUP;
      StopForSignal();
    }
    if (count > 0) decoder_.Feed(bytes, static_cast<size_t>(count), NowMs(), queue_);
  }
  decoder_.Expire(NowMs(), queue_);
  Deliver(machine);
}

void TerminalHost::Ended(Machine& machine, int) {
  if (!active_) return;
  if (Resized) {
    Resized = 0;
    UpdateSize(false);
  }
  ScreenState last;
  machine.CaptureScreen(last);
  LeaveLastScreen(last);
  Restore();
}

// The last screen stays where it is, as under DOS, and the prompt comes on the row of the
// emulated cursor (the row below when the cursor stands inside a row's text); what lies below
// is cleared. A terminal too small for the screen gets the rows above the prompt as plain text.
void TerminalHost::LeaveLastScreen(const ScreenState& screen) {
  int row = screen.cursor_location / 80, column = screen.cursor_location % 80;
  if (row >= 25) {
    row = 25;
  } else if (column > 0) {
    ++row;
  }
  std::string out;
  if (too_small_) {
    char32_t characters[256];
    GlyphCharacters(screen, characters);
    out = "\x1b[0m\x1b[H\x1b[2J";
    for (int r = 0; r < row; ++r) {
      std::string line;
      int last = 0;
      for (int c = 0; c < 80 && c < columns_; ++c) {
        char32_t ch = ShownCell(screen, characters, c, r).character;
        if (ch != U' ') last = c + 1;
      }
      for (int c = 0; c < last; ++c) line += Utf8Of(ShownCell(screen, characters, c, r).character);
      out += line + "\r\n";
    }
  } else {
    if (!presented_ || !screen.SameAs(shown_)) {
      out = painter_.Paint(screen);
      shown_ = screen;
      presented_ = true;
    }
    out += "\x1b[0m";
    if (row < rows_) {
      AppendMove(out, row, 0);
    } else {
      AppendMove(out, rows_ - 1, 0);
      for (int k = rows_ - 1; k < row; ++k) out += "\r\n";
    }
    out += "\x1b[J";
  }
  Write(out);
}
