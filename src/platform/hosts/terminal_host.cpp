#include "terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host_clock.h"

namespace {

// How long a write that must not block waits, in all, for the terminal to take its bytes.
constexpr int kBoundedWriteMs = 200;
// How long the host waits at start for the terminal to say where its cursor is.
constexpr int kCursorReportMs = 300;
// How long the program may go on after a signal that ends it before the host ends it from the
// handler (the program is busy and polls nothing).
constexpr time_t kEndGraceSeconds = 2;

// What the signal handlers touch. They note the signal and wake the poll through a pipe; the
// host acts on it at its next wait for input. Only a fault, a second signal that ends the
// process, or the end of the grace restores the terminal from inside a handler, with nothing
// but async-signal-safe calls.
volatile sig_atomic_t EndSignal = 0;  // the signal that ends the run, 0 while none came
volatile sig_atomic_t SuspendAsked = 0;
volatile sig_atomic_t Continued = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t TerminalTaken = 0;  // the terminal is in the program's modes
int WakePipe[2] = {-1, -1};
int EmergencyInputFd = -1;
int EmergencyOutputFd = -1;
int OutputFlags = 0;  // the output's file status flags as found: O_NONBLOCK is only borrowed
struct termios SavedModes;
char EmergencyLeave[160];
size_t EmergencyLeaveLength = 0;
timer_t GraceTimer;
bool GraceTimerMade = false;
bool AlarmIgnored = false;  // SIGALRM was ignored at start: only the grace timer's counts

// What the host does with each signal.
enum class Handling { kDefault, kEnd, kFault, kSuspend, kContinue, kResize, kIgnore };

Handling HandlingOf(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:   // cannot be caught
    case SIGCHLD:
    case SIGURG:    // ignored by default
    case SIGTTIN:
    case SIGTTOU: return Handling::kDefault;  // a background job that touches the terminal stops
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT: return Handling::kFault;
    case SIGTSTP: return Handling::kSuspend;
    case SIGCONT: return Handling::kContinue;
    case SIGWINCH: return Handling::kResize;
    case SIGPIPE: return Handling::kIgnore;  // a write to a closed pipe fails and is dropped
    default: return Handling::kEnd;  // every other signal ends the process by default
  }
}

// The signals a process can be sent: the classic ones and the real-time ones glibc leaves free.
std::vector<int> AllSignals() {
  std::vector<int> signals;
  for (int n = 1; n < 32; ++n) signals.push_back(n);
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  return signals;
}

struct sigaction PreviousAction[NSIG];
bool Installed[NSIG] = {};

bool SignalPending() { return EndSignal != 0 || SuspendAsked != 0 || Continued != 0; }

// Writes without ever blocking: the descriptor is made non-blocking for the time of the write,
// and the terminal is waited for at most kBoundedWriteMs in all. True when every byte went
// out. Async-signal-safe.
bool WriteBounded(int fd, const char* bytes, size_t count) {
  fcntl(fd, F_SETFL, OutputFlags | O_NONBLOCK);
  const int64_t deadline = NowMs() + kBoundedWriteMs;
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    const int64_t left = deadline - NowMs();
    if (written == 0 || errno != EAGAIN || left <= 0) break;
    struct pollfd out = {fd, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(left));
  }
  fcntl(fd, F_SETFL, OutputFlags);
  return count == 0;
}

// The sequence that gives the terminal back, written without blocking. A terminal that reads
// nothing gets the output it has not taken yet dropped (stale frames), so that the sequence
// finds room. Async-signal-safe.
void WriteGiveBack(int fd, const char* sequence, size_t length) {
  if (WriteBounded(fd, sequence, length)) return;
  tcflush(fd, TCOFLUSH);
  WriteBounded(fd, sequence, length);
}

// From a handler: the terminal modes first, then the sequence that gives the terminal back;
// once only.
void GiveBackFromHandler() {
  if (!TerminalTaken) return;
  TerminalTaken = 0;
  tcsetattr(EmergencyInputFd, TCSANOW, &SavedModes);
  WriteGiveBack(EmergencyOutputFd, EmergencyLeave, EmergencyLeaveLength);
  tcflush(EmergencyInputFd, TCIFLUSH);
}

void Wake() {
  int saved_errno = errno;
  char byte = 1;
  ssize_t ignored = write(WakePipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

// Ends the process at once by `signal_number`, terminal given back.
void EndNow(int signal_number) {
  GiveBackFromHandler();
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
}

void OnEndSignal(int signal_number, siginfo_t* info, void*) {
  if (signal_number == SIGALRM && info != nullptr && info->si_code == SI_TIMER) {
    // The grace is over: the program is busy and polls nothing.
    EndNow(EndSignal != 0 ? EndSignal : SIGTERM);
    return;
  }
  if (signal_number == SIGALRM && AlarmIgnored) return;
  if (EndSignal != 0) {
    EndNow(signal_number);
    return;
  }
  EndSignal = signal_number;
  if (GraceTimerMade) {
    struct itimerspec grace = {};
    grace.it_value.tv_sec = kEndGraceSeconds;
    timer_settime(GraceTimer, 0, &grace, nullptr);
  }
  Wake();
}

void OnSuspend(int) {
  SuspendAsked = 1;
  Wake();
}

void OnContinue(int) {
  Continued = 1;
  Wake();
}

void OnResize(int) {
  Resized = 1;
  Wake();
}

void OnFault(int signal_number) {
  GiveBackFromHandler();
  sigaction(signal_number, &PreviousAction[signal_number], nullptr);
  raise(signal_number);  // delivered to the previous handler once this one returns
}

void InstallSignalHandlers() {
  for (int n : AllSignals()) {
    const Handling handling = HandlingOf(n);
    if (handling == Handling::kDefault) continue;
    struct sigaction previous;
    if (sigaction(n, nullptr, &previous) != 0) continue;
    // A signal ignored at start stays ignored (nohup, a background job without job control);
    // SIGALRM is needed for the grace timer all the same.
    const bool ignored = previous.sa_handler == SIG_IGN;
    if (n == SIGALRM) AlarmIgnored = ignored;
    if (ignored && handling != Handling::kFault && n != SIGALRM) continue;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    switch (handling) {
      case Handling::kEnd:
        action.sa_sigaction = OnEndSignal;
        action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked write comes back at once
        break;
      case Handling::kFault: action.sa_handler = OnFault; break;
      case Handling::kSuspend: action.sa_handler = OnSuspend; break;
      case Handling::kContinue: action.sa_handler = OnContinue; break;
      case Handling::kResize:
        action.sa_handler = OnResize;
        action.sa_flags = SA_RESTART;
        break;
      case Handling::kIgnore: action.sa_handler = SIG_IGN; break;
      case Handling::kDefault: break;
    }
    if (sigaction(n, &action, &PreviousAction[n]) == 0) Installed[n] = true;
  }
}

void RestoreSignalHandlers() {
  for (int n : AllSignals()) {
    if (!Installed[n]) continue;
    sigaction(n, &PreviousAction[n], nullptr);
    Installed[n] = false;
  }
}

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Writes every byte, waiting while the terminal (or the pipe or file) is slow; gives up when a
// signal asks the host to act, so that a terminal that reads nothing never holds the process,
// and when the output is gone (a hang-up, a closed pipe). True when every byte went out.
bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    if (SignalPending()) return false;
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd out = {fd, POLLOUT, 0};
        poll(&out, 1, 100);
        continue;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// The program's terminal modes from the terminal's own: raw input, no echo, no flow control,
// 8-bit characters. ISIG stays, so that the terminal's interrupt, quit and suspend characters
// (Ctrl+C, Ctrl+\, Ctrl+Z as stty sets them) send their signals as in every terminal program.
struct termios ProgramModes(const struct termios& own) {
  struct termios raw = own;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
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

int TerminalHost::caught_signal() const { return EndSignal; }

bool TerminalHost::Start(std::string& error) {
  struct termios own;
  if (tcgetattr(input_fd_, &own) != 0) {
    error = "l'entrée standard n'est pas un terminal";
    return false;
  }
  terminfo_ = ReadTerminfo(output_fd_);
  if (!terminfo_.cursor_addressing) {
    const char* term = std::getenv("TERM");
    error = std::string("ce terminal (TERM=") + (term != nullptr ? term : "") +
            ") ne sait pas placer le curseur ; lancez Feuilloir dans un terminal plein écran";
    return false;
  }
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "impossible de préparer l'attente des signaux";
    return false;
  }
  decoder_ = TerminalInputDecoder(EscapeDelayMs(std::getenv("ESCDELAY")));
  for (const auto& [sequence, key_word] : terminfo_.keys) decoder_.AddKeySequence(sequence, key_word);
  painter_ = TerminalPainter(terminfo_.cursor_shapes,
                             ChooseColourMode(std::getenv("FEUILLOIR_COULEURS"), std::getenv("COLORTERM"),
                                              terminfo_.colours, terminfo_.direct_colour));

  // What gives the terminal back, in this order: colours, mouse reports, the terminal's own
  // cursor shape (DECSCUSR 0, never a fixed one), cursor visibility, auto-margin. The terminal
  // modes go back first, through tcsetattr.
  restore_ = "\x1b[0m\x1b[?1006l\x1b[?1000l";
  if (terminfo_.cursor_shapes) restore_ += "\x1b[0 q";
  restore_ += "\x1b[?25h\x1b[?7h";
  // When the process stops or ends outside its own end, the prompt goes below whatever the
  // screen shows.
  leave_ = restore_ + "\x1b[999;1H\r\n";
  std::memcpy(EmergencyLeave, leave_.data(), std::min(leave_.size(), sizeof EmergencyLeave));
  EmergencyLeaveLength = std::min(leave_.size(), sizeof EmergencyLeave);
  EmergencyInputFd = input_fd_;
  EmergencyOutputFd = output_fd_;
  OutputFlags = fcntl(output_fd_, F_GETFL) & ~O_NONBLOCK;
  EndSignal = 0;
  SuspendAsked = 0;
  Continued = 0;
  Resized = 0;

  struct sigevent grace = {};
  grace.sigev_notify = SIGEV_SIGNAL;
  grace.sigev_signo = SIGALRM;
  GraceTimerMade = timer_create(CLOCK_MONOTONIC, &grace, &GraceTimer) == 0;
  InstallSignalHandlers();
  active_ = true;
  TakeTerminal();

  // The shell's rows, down to the cursor's, go up into the scroll-back first, and no blank row
  // with them (all rows when the terminal does not say where its cursor is); then the screen
  // starts empty, cleared by erasing below the top-left corner, which no terminal saves in
  // its scroll-back.
  struct winsize size = {};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows_ = size.ws_row;
  const int shell_rows = ShellRows();
  std::string start;
  AppendMove(start, 998, 0);
  start += std::string(static_cast<size_t>(shell_rows >= 0 ? std::min(shell_rows, rows_) : rows_), '\n');
  Write(start);
  UpdateSize(true);
  return true;
}

int TerminalHost::ShellRows() {
  Write("\x1b[6n");
  const int64_t deadline = NowMs() + kCursorReportMs;
  std::string got;
  while (true) {
    // The report: ESC [ row ; column R.
    for (size_t at = got.find("\x1b["); at != std::string::npos; at = got.find("\x1b[", at + 1)) {
      size_t end = at + 2;
      int row = 0;
      while (end < got.size() && got[end] >= '0' && got[end] <= '9') row = std::min(row * 10 + (got[end++] - '0'), 9999);
      if (end == at + 2 || end >= got.size() || got[end] != ';') continue;
      size_t column_end = end + 1;
      int column = 0;
      while (column_end < got.size() && got[column_end] >= '0' && got[column_end] <= '9')
        column = std::min(column * 10 + (got[column_end++] - '0'), 9999);
      if (column_end == end + 1 || column_end >= got.size() || got[column_end] != 'R') continue;
      got.erase(at, column_end + 1 - at);
      decoder_.Feed(reinterpret_cast<const uint8_t*>(got.data()), got.size(), NowMs(), queue_);
      // A cursor at the start of its row stands below the shell's last row (the one the command
      // was typed on).
      return column > 1 ? row : row - 1;
    }
    const int64_t left = deadline - NowMs();
    struct pollfd input = {input_fd_, POLLIN, 0};
    if (left <= 0 || poll(&input, 1, static_cast<int>(left)) <= 0 || !(input.revents & POLLIN)) break;
    char bytes[256];
    const ssize_t count = read(input_fd_, bytes, sizeof bytes);
    if (count <= 0) break;
    got.append(bytes, static_cast<size_t>(count));
  }
  decoder_.Feed(reinterpret_cast<const uint8_t*>(got.data()), got.size(), NowMs(), queue_);
  return -1;
}

void TerminalHost::TakeTerminal() {
  // The terminal's own modes, read afresh once the host has given them back (the user may
  // have changed them while the process was suspended); after a stop the host did not make
  // (SIGSTOP), the terminal may still be in the program's modes, and the saved ones hold.
  if (!TerminalTaken) tcgetattr(input_fd_, &SavedModes);
  struct termios program = ProgramModes(SavedModes);
  tcsetattr(input_fd_, TCSANOW, &program);
  TerminalTaken = 1;
  Write("\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[0m");
}

void TerminalHost::ReleaseTerminal(const std::string& sequence) {
  TerminalTaken = 0;
  tcsetattr(input_fd_, TCSANOW, &SavedModes);
  WriteGiveBack(output_fd_, sequence.data(), sequence.size());
  // The mouse reports and keys not read yet are dropped rather than typed into the shell.
  tcflush(input_fd_, TCIFLUSH);
}

void TerminalHost::Restore() {
  if (!active_) return;
  active_ = false;
  if (GraceTimerMade) {
    timer_delete(GraceTimer);
    GraceTimerMade = false;
  }
  if (TerminalTaken) ReleaseTerminal(restore_);
  RestoreSignalHandlers();
  close(WakePipe[0]);
  close(WakePipe[1]);
  WakePipe[0] = WakePipe[1] = -1;
}

void TerminalHost::Suspend() {
  SuspendAsked = 0;
  ReleaseTerminal(leave_);
  // Stopped here as SIGTSTP stops a process, until SIGCONT.
  struct sigaction stop = {}, mine;
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  Resume();
}

void TerminalHost::Resume() {
  Continued = 0;
  TakeTerminal();
  UpdateSize(true);
}

void TerminalHost::AttendToSignals() {
  if (EndSignal != 0) throw InputExhausted{};
  AttendToStopsAndResizes();
}

void TerminalHost::AttendToStopsAndResizes() {
  if (SuspendAsked && EndSignal == 0) Suspend();
  if (Continued) Resume();  // continued after a stop the host did not make (SIGSTOP)
  if (Resized) {
    Resized = 0;
    UpdateSize(false);
  }
}

void TerminalHost::Write(const std::string& bytes) {
  // Once a signal ends the run, what is left to show goes out without blocking, or not at all.
  const bool complete = EndSignal != 0 ? WriteBounded(output_fd_, bytes.data(), bytes.size())
                                       : WriteAll(output_fd_, bytes.data(), bytes.size());
  if (!complete) {
    painter_.Invalidate();
    presented_ = false;
  }
}

void TerminalHost::RedirectedOutput(const uint8_t* bytes, size_t count) {
  WriteAll(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void TerminalHost::UpdateSize(bool redraw) {
  struct winsize size = {};
  int columns = kScreenColumns, rows = kScreenRows;
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  bool was_small = too_small_;
  bool changed = redraw || columns != columns_ || rows != rows_;
  columns_ = columns;
  rows_ = rows;
  too_small_ = columns < kScreenColumns || rows < kScreenRows;
  if (too_small_) {
    if (!was_small || changed) {
      std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[J";
      std::vector<std::string> lines = SmallTerminalNotice(columns, rows);
      for (size_t i = 0; i < lines.size(); ++i) {
        AppendMove(notice, static_cast<int>(i), 0);
        notice += lines[i];
      }
      Write(notice);
    }
  } else if (was_small || changed) {
    // The terminal may have moved or reflowed what it showed: draw everything again.
    Write("\x1b[0m\x1b[H\x1b[J");
    painter_.Invalidate();
    presented_ = false;
  }
}

void TerminalHost::Present(Machine& machine) {
  if (too_small_) return;
  machine.CaptureScreen(current_);
  if (presented_ && current_.SameAs(shown_)) return;
  std::string frame = painter_.Paint(current_);
  shown_ = current_;
  presented_ = true;
  if (!frame.empty()) Write(frame);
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

void TerminalHost::Idle(Machine& machine) {
  AttendToSignals();
  Present(machine);
  if (!queue_.empty()) {
    Deliver(machine);
    return;
  }

  // The program polls only while it waits for input: the wait lasts until input comes, a
  // signal (a resize, a stop, an end) wakes the pipe, or an unfinished key sequence is due.
  int wait_ms = -1;
  int64_t deadline = decoder_.Deadline();
  if (deadline >= 0) {
    int64_t left = deadline - NowMs();
    wait_ms = static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
  }
  struct pollfd watched[2] = {{input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int ready = poll(watched, 2, wait_ms);
  if (ready > 0 && (watched[1].revents & POLLIN)) {
    char drain[64];
    while (read(WakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  AttendToSignals();
  if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t bytes[4096];
    ssize_t count = read(input_fd_, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up: end as SIGHUP would.
      EndSignal = SIGHUP;
      throw InputExhausted{};
    }
    if (count > 0) decoder_.Feed(bytes, static_cast<size_t>(count), NowMs(), queue_);
  }
  decoder_.Expire(NowMs(), queue_);
  Deliver(machine);
}

void TerminalHost::Ended(Machine& machine, int) {
  if (!active_) return;
  AttendToStopsAndResizes();
  ScreenState last;
  machine.CaptureScreen(last);
  LeaveLastScreen(last);
  Restore();
}

// The last screen stays where it is, as under DOS, and the prompt comes on the row of the
// emulated cursor (the row below when the cursor stands inside a row's text), or below the
// last row that holds anything (a character, or a colour other than black behind it) when that
// is lower; what lies below is cleared. A terminal too small for the screen gets the rows
// above the prompt as plain text.
void TerminalHost::LeaveLastScreen(const ScreenState& screen) {
  int row = screen.cursor_location / kScreenColumns, column = screen.cursor_location % kScreenColumns;
  if (row >= kScreenRows) {
    row = kScreenRows;
  } else if (column > 0) {
    ++row;
  }
  char32_t characters[256];
  GlyphCharacters(screen, characters);
  for (int r = kScreenRows - 1, found = 0; r >= row && !found; --r) {
    for (int c = 0; c < kScreenColumns && !found; ++c) {
      TerminalCell cell = ShownCell(screen, characters, c, r);
      found = cell.character != U' ' || cell.background != 0;
    }
    if (found) row = r + 1;
  }
  std::string out;
  if (too_small_) {
    out = "\x1b[0m\x1b[H\x1b[J";
    for (int r = 0; r < row; ++r) {
      std::string line;
      int last = 0;
      for (int c = 0; c < kScreenColumns && c < columns_; ++c) {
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
