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
#include "terminal_signals.h"

using namespace terminal_signals;

namespace {

// How long the host waits at start for the terminal to say where its cursor is.
constexpr int kCursorReportMs = 300;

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
  terminfo_ = ReadTerminfo();
  if (!terminfo_.cursor_addressing) {
    const char* term = std::getenv("TERM");
    error = std::string("ce terminal (TERM=") + (term != nullptr ? term : "") +
            ") ne sait pas placer le curseur ; lancez Feuilloir dans un terminal plein écran";
    return false;
  }
  decoder_ = TerminalInputDecoder(EscapeDelayMs(std::getenv("ESCDELAY")));
  for (const auto& [sequence, key_word] : terminfo_.keys) decoder_.AddKeySequence(sequence, key_word);
  painter_ = TerminalPainter(terminfo_.cursor_shapes,
                             ChooseColourMode(std::getenv("FEUILLOIR_COULEURS"), std::getenv("COLORTERM"),
                                              terminfo_.colours, terminfo_.direct_colour));

  // What gives the terminal back, in this order: colours, mouse reports, the keypad's normal
  // mode, the terminal's own cursor shape (DECSCUSR 0, never a fixed one), cursor visibility,
  // auto-margin. The terminal modes go back first, through tcsetattr.
  restore_ = "\x1b[0m\x1b[?1006l\x1b[?1000l" + terminfo_.keypad_local;
  if (terminfo_.cursor_shapes) restore_ += "\x1b[0 q";
  restore_ += "\x1b[?25h\x1b[?7h";
  // When the process stops or ends outside its own end, the prompt goes below whatever the
  // screen shows.
  leave_ = restore_ + "\x1b[999;1H\r\n";
  if (!CatchSignals(input_fd_, output_fd_, leave_)) {
    error = "impossible de préparer l'attente des signaux";
    return false;
  }
  active_ = true;
  TakeTerminal();

  // Where the shell left the cursor is asked now and read when the first screen is drawn, so
  // that the terminal's answer comes while the program reads its text.
  struct winsize size = {};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows_ = size.ws_row;
  Write("\x1b[6n");
  cursor_report_deadline_ = NowMs() + kCursorReportMs;
  return true;
}

void TerminalHost::StartScreen() {
  if (screen_started_) return;
  screen_started_ = true;
  // The shell's rows, down to the cursor's, go up into the scroll-back first, and no blank row
  // with them (all rows when the terminal does not say where its cursor is); then the screen
  // starts empty, cleared by erasing below the top-left corner, which no terminal saves in
  // its scroll-back.
  const int shell_rows = ShellRows();
  std::string start;
  AppendMove(start, 998, 0);
  start += std::string(static_cast<size_t>(shell_rows >= 0 ? std::min(shell_rows, rows_) : rows_), '\n');
  Write(start);
  UpdateSize(true);
}

int TerminalHost::ShellRows() {
  // A run that a signal ends waits for no answer: the terminal may not be reading.
  if (EndSignal != 0) return -1;
  const int64_t deadline = cursor_report_deadline_;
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
    if (EndSignal != 0 || left <= 0 || poll(&input, 1, static_cast<int>(left)) <= 0 || !(input.revents & POLLIN))
      break;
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
  Write("\x1b[?7l\x1b[?1000h\x1b[?1006h\x1b[0m" + terminfo_.keypad_transmit);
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
  if (TerminalTaken) ReleaseTerminal(restore_);
  StopCatching();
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
  if (screen_started_) UpdateSize(true);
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
    presented_.Forget();
  }
}

void TerminalHost::RedirectedOutput(const uint8_t* bytes, size_t count) {
  WriteAll(STDOUT_FILENO, reinterpret_cast<const char*>(bytes), count);
}

void TerminalHost::UpdateSize(bool redraw) {
  if (!screen_started_) return;  // the first screen measures the terminal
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
    presented_.Forget();
  }
}

void TerminalHost::Present(Machine& machine) {
  StartScreen();
  if (too_small_) return;
  machine.CaptureScreen(current_);
  if (!presented_.Changes(current_)) return;
  std::string frame = painter_.Paint(current_);
  if (!frame.empty()) Write(frame);
}

void TerminalHost::Idle(Machine& machine) {
  AttendToSignals();
  Present(machine);
  if (!queue_.empty()) {
    DeliverEvents(machine, queue_);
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
  struct pollfd watched[2] = {{input_fd_, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
  int ready = poll(watched, 2, wait_ms);
  if (ready > 0 && (watched[1].revents & POLLIN)) DrainWake();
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
  DeliverEvents(machine, queue_);
}

void TerminalHost::Ended(Machine& machine, int) {
  if (!active_) return;
  AttendToStopsAndResizes();
  StartScreen();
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
    if (presented_.Changes(screen)) out = painter_.Paint(screen);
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
