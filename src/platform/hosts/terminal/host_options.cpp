// `feuilloir --help` and `feuilloir --version`. The version comes from the build (the version
// line of src/program_modules.txt), as the one the credits screen shows.
#include "host_options.h"

#include <cstdio>
#include <cstring>

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The text repeats values
// set elsewhere, such as 125 from Fail and 128+n from Run in the main file, and has to change with
// them.
constexpr const char kHelp[] =
    "Utilisation : feuilloir [FICHIER | -]\n"
    "              commande | feuilloir\n"
    "              feuilloir --help | --version\n"
    "\n"
    "Affiche le fichier texte FICHIER en plein écran, sur l'écran de 80 colonnes et\n"
    "25 lignes d'un petit PC virtuel. Sans nom, Feuilloir le demande dans un champ de\n"
    "saisie ; avec le nom -, ou sans nom quand l'entrée standard n'est pas un\n"
    "terminal, il montre le texte de l'entrée standard (un tube, une redirection),\n"
    "sous le nom -. Un texte d'au plus 23 lignes d'au plus 70 colonnes s'affiche\n"
    "dans une fenêtre, un texte plus grand dans la vue défilante.\n"
    "\n"
    "Touches :\n"
    "  champ de saisie  Entrée ouvre le fichier ; Échap, ou Entrée sur un champ vide,\n"
    "                   quitte sans rien ouvrir.\n"
    "  fenêtre          une touche, ou un clic gauche ou droit, quitte.\n"
    "  vue défilante    Haut, Bas, Pg préc., Pg suiv., Origine et Fin font défiler ;\n"
    "                   Échap, Espace, ou un clic gauche ou droit, quitte.\n"
    "  Ctrl+C interrompt Feuilloir, Ctrl+\\ aussi, Ctrl+Z le suspend (fg le reprend).\n"
    "\n"
    "Codes de sortie : 0 fin normale, ou aucun nom saisi ; 1 fichier refusé (absent,\n"
    "illisible, vide ou trop grand), texte trop important ou erreur de mémoire ; le\n"
    "code d'erreur DOS quand l'ouverture ou un accès au fichier ouvert échoue (2, 3,\n"
    "5, 100, 150 et plus) ; 125 échec de Feuilloir lui-même (aucun terminal, par\n"
    "exemple) ; 128+n fin par le signal n.\n"
    "\n"
    "Environnement : FEUILLOIR_UTF8=0 montre un texte UTF-8 octet par octet ;\n"
    "FEUILLOIR_COULEURS=terminal prend la palette du terminal au lieu des couleurs\n"
    "du VGA (24bit, 256, 16, 8 ou mono imposent les leurs) ; ESCDELAY donne en\n"
    "millisecondes l'attente qui distingue la touche Échap (50).\n"
    "\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche la version et quitte\n"
    "Ces options valent seules sur la ligne de commande ; un fichier nommé --help\n"
    "s'ouvre sous le nom ./--help.\n"
    "\n"
    "Le manuel : man feuilloir ; depuis les sources, man ./docs/feuilloir.1.\n";

// FEUILLOIR_VERSION must expand to a string literal, since it is joined to its neighbours at
// compile time.
constexpr const char kVersion[] = "Feuilloir " FEUILLOIR_VERSION "\n";

}  // namespace

// main returns as soon as this holds a value, so a 0 ends the process too; only nullopt lets the
// run go on to the memory probe and the terminal.
std::optional<int> AnswerHostOption(int argc, char** argv) {
  // argc counts the program's name, so 2 means one argument: `feuilloir --help x` has 3 and goes
  // to the program. This test also guards the reads of argv[1] below.
  if (argc != 2) return std::nullopt;
  const char* answer = nullptr;
  // The whole argument must match, so ./--help falls through as a file name.
  if (std::strcmp(argv[1], "--help") == 0) answer = kHelp;
  else if (std::strcmp(argv[1], "--version") == 0) answer = kVersion;
  else return std::nullopt;
  std::fputs(answer, stdout);
  // fputs may only fill the buffer, so a full disk can first show at the flush; ferror also
  // catches a write that failed before it. Without both, a lost answer could still give 0.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fputs("feuilloir : impossible d'écrire sur la sortie standard.\n", stderr);
  return 125;
}
