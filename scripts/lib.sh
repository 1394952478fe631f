# Shared by the project's scripts (each sets `root` to the source tree first): the Debian
# packages of each step, installed when missing; the job count; long steps announced by one
# line as they start, their output in a log.

# What building the viewer needs, and what the other steps add to it.
VIEWER_PACKAGES=(cmake g++ make)
TEST_PACKAGES=(libgtest-dev libpng-dev tmux dosbox groff-base lintian unzip)  # the tests and the tools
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
