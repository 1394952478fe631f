# Shared by the project's scripts (each sets `root` to the source tree first): the Debian
# packages of each step, installed when missing; the job count; the settings of
# src/program_modules.txt; the options' common answers (--help, an unknown option); long steps
# announced by one line as they start, their output in a log.

# What building the viewer needs, and what the other steps add to it.
VIEWER_PACKAGES=(cmake g++ make)
TEST_PACKAGES=(libgtest-dev libpng-dev tmux dosbox groff-base lintian unzip
  xvfb xterm xfonts-base xfce4-terminal dbus-daemon xdotool x11-apps imagemagick)  # the tests and the tools; the real terminals under Xvfb
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
DOS_PACKAGES=(g++ binutils)
WEB_PACKAGES=(emscripten cmake make g++ python3)  # the web page: scripts/web
BROWSER_PACKAGES=(chromium)  # the page's tests in a real browser
PACKAGE_PACKAGES=(dpkg-dev zip)  # scripts/package; its tests add lintian and unzip
BENCH_PACKAGES=(libbenchmark-dev libpng-dev less vim nano python3)

# The job count of builds and test runs: FEUILLOIR_JOBS, or one per core.
jobs=${FEUILLOIR_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "FEUILLOIR_JOBS donne le nombre de tâches (1 ou plus), pas « $jobs »" >&2
  exit 2
fi

# The value of one "name = value" setting of src/program_modules.txt (empty when absent): the
# program's module directories, flags and version, which the CMake builds read too.
module_setting() { sed -n "s/^$1 = //p" "$root/src/program_modules.txt"; }

# The script's name in its messages: scripts/NAME.
script_name() { echo "scripts/$(basename "$0")"; }

# The answers to options every script gives: its usage (the text given, on standard output,
# status 0) for --help, one line and status 2 for an option it does not know.
#   show_usage TEXT      refuse_option OPTION
show_usage() { printf '%s\n' "$1"; exit 0; }
refuse_option() {
  echo "$(script_name) : option inconnue « $1 » ($(script_name) --help donne l'usage)" >&2
  exit 2
}
# The value of an option that takes one: refused with one line when it is missing.
#   option_value OPTION "$@"   (the option first, then what follows it)
option_value() {
  if [ $# -lt 2 ] || [[ $2 == --* ]]; then
    echo "$(script_name) : l'option $1 attend une valeur" >&2
    exit 2
  fi
  printf '%s' "$2"
}

# UTF-8 text with LF to code page 850 with CR LF, as DOS reads it.
#   dos_text SOURCE DESTINATION
dos_text() { iconv -f UTF-8 -t CP850 "$1" | sed 's/$/\r/' >"$2"; }

# The log's name for messages: below the source tree when it lies there.
log_name() { echo "${1#"$root"/}"; }

# Runs a long step with its output in LOG, announced by one line as it starts. On failure shows
# the log's errors (or its end) and gives the step's status.
#   run_logged DESCRIPTION LOG COMMAND...
run_logged() {
  local description=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  echo "$description (journal : $(log_name "$log"))"
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    local errors
    errors=$(grep -E -B2 -A12 'error|Error|^E: ' "$log" | head -n 120 || true)
    if [ -n "$errors" ]; then echo "$errors"; else tail -n 30 "$log"; fi
    echo "échec : $description (journal : $(log_name "$log"))" >&2
  fi
  return $status
}

# The counts of a CTest run from its output: "PASSED FAILED SKIPPED", nothing when the output has
# no summary. CTest's "99% tests passed, 1 tests failed out of 250" counts a skipped case as
# passed; its list of the cases that did not run names each "(Skipped)" (or "(Disabled)").
#   ctest_counts LOG
ctest_counts() {
  local counts skipped
  counts=$(sed -n 's/^.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1")
  [ -n "$counts" ] || return 0
  skipped=$(grep -c -E '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$1" || true)
  local failed=${counts% *} total=${counts#* }
  echo "$((total - failed - skipped)) $failed $skipped"
}

# Configures the CMake tree DIRECTORY from SOURCE with the options given, and builds it.
#   cmake_build SOURCE DIRECTORY [OPTION...]
cmake_build() {
  local source=$1 dir=$2
  shift 2
  cmake -S "$source" -B "$dir" "$@" && cmake --build "$dir" -j"$jobs"
}

# Makes sure the Debian packages are installed. As root the missing ones are installed with
# apt-get, after one update of the package lists; otherwise, and under the test runner
# (FEUILLOIR_NO_INSTALL set: a test never installs anything), they are named and we stop.
require_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] || [ -n "${FEUILLOIR_NO_INSTALL:-}" ]; then
    echo "Paquets Debian manquants : ${missing[*]}" >&2
    echo "Installez-les (en root : apt-get install ${missing[*]}) puis relancez." >&2
    exit 2
  fi
  export DEBIAN_FRONTEND=noninteractive
  run_logged "installation de ${missing[*]}" "$root/build-packages.log" apt_install "${missing[@]}" || exit 2
}
apt_install() { apt-get update && apt-get install -y "$@"; }
