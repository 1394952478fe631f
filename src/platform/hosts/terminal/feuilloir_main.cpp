// feuilloir FILE: the program on the virtual PC, shown in the terminal.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "host_options.h"
#include "machine.h"
#include "platform/platform.h"
#include "standard_input.h"
#include "terminal_host.h"

namespace {

// The host's one French line on standard error, then its exit code. Written without
// allocating, so that it comes out when memory has run out too.
int Fail(const char* message) {
  char line[1024];
  const int length = std::snprintf(line, sizeof line, "feuilloir : %s.\n", message);
  if (length > 0) WriteWhole(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
  return 125;
}
int Fail(const std::string& message) { return Fail(message.c_str()); }

// Descriptors 0 to 2 closed at start are held on /dev/null, so that no file opened later (the
// terminal for the screen) takes the place of standard output and receives its text.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// Whether the process has room to start: at an address-space limit just above what loading
// took, the C++ library could not even keep its reserve for exceptions, and the first failed
// allocation would end the process without a word. The probe is larger than that reserve.
bool HasRoomToStart() {
  constexpr size_t kProbeBytes = 256 * 1024;
  void* probe = std::malloc(kProbeBytes);
  std::free(probe);
  return probe != nullptr;
}

// Everything from the command line to the run's end. Whatever it allocates may fail: the
// caller catches it, and gives the terminal back through `host` once it has been made.
int Run(int argc, char** argv, std::optional<TerminalHost>& host) {
  MachineSettings settings;
  for (int i = 1; i < argc; ++i) settings.arguments.push_back(argv[i]);
  settings.mouse_driver_installed = true;  // the terminal's mouse reports drive the driver
  settings.stdout_redirected = !isatty(STDOUT_FILENO);
  // FEUILLOIR_UTF8=0 shows UTF-8 texts as their bytes, as a PC would.
  const char* utf8 = std::getenv("FEUILLOIR_UTF8");
  settings.utf8_texts = utf8 == nullptr || std::string(utf8) != "0";

  // The text comes from standard input when it is named "-", or when no name is given and
  // standard input is not a terminal; the program then opens it as the file "-".
  const bool input_is_terminal = isatty(STDIN_FILENO);
  const bool text_from_input = settings.arguments.empty() ? !input_is_terminal : settings.arguments[0] == "-";
  if (text_from_input && input_is_terminal) {
    return Fail("l'entrée standard est un terminal ; envoyez le texte par un tube ou une redirection "
                "(commande | feuilloir, feuilloir - < FICHIER)");
  }
  if (text_from_input && settings.arguments.empty()) settings.arguments.push_back("-");

  // Keys come from the terminal of standard input, else from the process's terminal; the
  // screen goes to standard output when it is a terminal, else to that same terminal.
  int key_fd = STDIN_FILENO;
  if (!input_is_terminal) {
    key_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (key_fd < 0) return Fail("aucun terminal pour l'écran et les touches ; lancez Feuilloir depuis un terminal");
    if (!isatty(key_fd)) return Fail("/dev/tty n'est pas un terminal ; lancez Feuilloir depuis un terminal");
  }
  // A terminal that is not the process's controlling terminal (under setsid) would not send
  // it Ctrl+C, and its shell would draw beside it.
  if (tcgetsid(key_fd) != getsid(0)) {
    return Fail("ce terminal n'est pas le terminal de contrôle de Feuilloir (lancé par setsid ?), qui n'y "
                "recevrait pas Ctrl+C ; lancez Feuilloir directement depuis le terminal");
  }
  int screen_fd = STDOUT_FILENO;
  if (settings.stdout_redirected) {
    char name[256];
    const char* terminal = "/dev/tty";
    if (input_is_terminal) terminal = ttyname_r(STDIN_FILENO, name, sizeof name) == 0 ? name : nullptr;
    screen_fd = terminal != nullptr ? open(terminal, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (screen_fd < 0) return Fail("impossible d'écrire sur le terminal");
  }
  if (text_from_input) {
    std::string error;
    if (!ReadStandardInput(STDIN_FILENO, screen_fd, settings.utf8_texts, settings.standard_input, error))
      return Fail(error);
    // A writer that would go on (yes) ends now rather than wait for the viewer.
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0 && nothing != STDIN_FILENO) {
      dup2(nothing, STDIN_FILENO);
      close(nothing);
    }
  }

  host.emplace(key_fd, screen_fd);
  std::string error;
  if (!host->Start(error)) return Fail(error);
  RunOutcome outcome = RunProgram(settings, *host, ProgramMain);
  host->Restore();

  // A signal that came in any phase ends the process by that signal, now that the terminal is
  // back, even when the run ended otherwise meanwhile (a refusal).
  if (int signal_number = host->caught_signal()) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return 128 + signal_number;
  }
  if (!outcome.internal_error.empty()) return Fail("erreur interne : " + outcome.internal_error);
  return outcome.exit_code & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  if (std::optional<int> exit_code = AnswerHostOption(argc, argv)) return *exit_code;
  if (!HasRoomToStart()) return Fail("mémoire insuffisante pour démarrer le PC");
  std::optional<TerminalHost> host;
  try {
    return Run(argc, argv, host);
  } catch (const std::bad_alloc&) {  // the host had not even the memory to make the PC
    if (host) host->Restore();
    return Fail("mémoire insuffisante pour démarrer le PC");
  } catch (...) {
    if (host) host->Restore();
    return Fail("erreur interne inattendue");
  }
}
