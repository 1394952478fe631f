// feuilloir FILE: the program on the virtual PC, shown in the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <string>

#include "host_options.h"
#include "machine.h"
#include "platform/platform.h"
#include "standard_input.h"
#include "terminal_host.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "feuilloir : %s.\n", message.c_str());
  return 125;
}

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

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  if (std::optional<int> exit_code = AnswerHostOption(argc, argv)) return *exit_code;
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
  }
  int screen_fd = STDOUT_FILENO;
  if (settings.stdout_redirected) {
    const char* terminal = input_is_terminal ? ttyname(STDIN_FILENO) : "/dev/tty";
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

  TerminalHost host(key_fd, screen_fd);
  std::string error;
  if (!host.Start(error)) return Fail(error);
  RunOutcome outcome;
  try {
    outcome = RunProgram(settings, host, ProgramMain);
  } catch (const std::bad_alloc&) {  // the host had not even the memory to make the PC
    host.Restore();
    return Fail("mémoire insuffisante pour démarrer le PC");
  } catch (...) {
    host.Restore();
    return Fail("erreur interne inattendue");
  }
  host.Restore();

  // A signal that came in any phase ends the process by that signal, now that the terminal is
  // back, even when the run ended otherwise meanwhile (a refusal).
  if (int signal_number = host.caught_signal()) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return 128 + signal_number;
  }
  if (!outcome.internal_error.empty()) return Fail("erreur interne : " + outcome.internal_error);
  return outcome.exit_code & 0xFF;
}
