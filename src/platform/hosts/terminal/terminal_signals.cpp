#include "terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "host_clock.h"

namespace terminal_signals {

// What the signal handlers touch. They note the signal and wake the poll through a pipe; the
// host acts on it at its next wait for input. Only a fault, a second signal that ends the
// process, or the end of the grace restores the terminal from inside a handler, with nothing
// but async-signal-safe calls.
volatile sig_atomic_t EndSignal = 0;
volatile sig_atomic_t SuspendAsked = 0;
volatile sig_atomic_t Continued = 0;
volatile sig_atomic_t Resized = 0;
volatile sig_atomic_t TerminalTaken = 0;
struct termios SavedModes;

namespace {

// How long a write that must not block waits, in all, for the terminal to take its bytes.
constexpr int kBoundedWriteMs = 200;
// How long the program may go on after a signal that ends it before the host ends it from the
// handler (the program is busy and polls nothing).
constexpr time_t kEndGraceSeconds = 2;

int WakePipe[2] = {-1, -1};
int EmergencyInputFd = -1;
int EmergencyOutputFd = -1;
int OutputFlags = 0;  // the output's file status flags as found: O_NONBLOCK is only borrowed
char EmergencyLeave[256];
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

}  // namespace

bool SignalPending() { return EndSignal != 0 || SuspendAsked != 0 || Continued != 0; }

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

void WriteGiveBack(int fd, const char* sequence, size_t length) {
  if (WriteBounded(fd, sequence, length)) return;
  tcflush(fd, TCOFLUSH);
  WriteBounded(fd, sequence, length);
}

bool CatchSignals(int input_fd, int output_fd, const std::string& leave) {
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  EmergencyLeaveLength = std::min(leave.size(), sizeof EmergencyLeave);
  std::memcpy(EmergencyLeave, leave.data(), EmergencyLeaveLength);
  EmergencyInputFd = input_fd;
  EmergencyOutputFd = output_fd;
  OutputFlags = fcntl(output_fd, F_GETFL) & ~O_NONBLOCK;
  EndSignal = 0;
  SuspendAsked = 0;
  Continued = 0;
  Resized = 0;

  struct sigevent grace = {};
  grace.sigev_notify = SIGEV_SIGNAL;
  grace.sigev_signo = SIGALRM;
  GraceTimerMade = timer_create(CLOCK_MONOTONIC, &grace, &GraceTimer) == 0;
  InstallSignalHandlers();
  return true;
}

void StopCatching() {
  if (GraceTimerMade) {
    timer_delete(GraceTimer);
    GraceTimerMade = false;
  }
  RestoreSignalHandlers();
  close(WakePipe[0]);
  close(WakePipe[1]);
  WakePipe[0] = WakePipe[1] = -1;
}

int WakeDescriptor() { return WakePipe[0]; }

void DrainWake() {
  char drain[64];
  while (read(WakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace terminal_signals
