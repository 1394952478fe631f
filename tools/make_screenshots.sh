#!/usr/bin/env bash
# Writes the pictures of the README into docs/images/ (PNG and text of each screen), with the
# screenshot tool and the sample texts. Usage: tools/make_screenshots.sh [BUILD_DIRECTORY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
require_packages "${VIEWER_PACKAGES[@]}" libpng-dev
build=${1:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)  # the pictures are taken from the samples' directory
run_logged "construction de l'outil de captures" "$build/build.log" \
  cmake_build "$root" "$build" -DCMAKE_BUILD_TYPE=Release -DFEUILLOIR_TOOLS=ON || exit 1
shot="$build/tools/screenshot"
out="$root/docs/images"
mkdir -p "$out"
cd "$root/samples"

# The window view: a short Windows letter, in the program's own font.
"$shot" "$out/fenetre" -- LETTRE.TXT
# The scroll view with its position bar and status text, a few pages in.
"$shot" "$out/defilement" --key PageDown --key PageDown --key Down --key Down -- LISEZMOI.TXT
# The input field, a name being typed.
"$shot" "$out/saisie" --text 'LISEZMOI.TXT'
# A refusal: the file does not exist.
"$shot" "$out/introuvable" -- ABSENT.TXT
# No XMS driver: the advice screen.
"$shot" "$out/sans-xms" --no-xms -- LISEZMOI.TXT
# The XMS driver refuses a move (error A7h): the failure report.
"$shot" "$out/echec-xms" --xms-fail 0B:A7 -- LISEZMOI.TXT
# Not enough conventional memory for the read buffer: the fatal error screen.
"$shot" "$out/memoire" --heap-kb 0 -- LISEZMOI.TXT
# The credits screen after leaving a view.
"$shot" "$out/credits" --key Escape -- LETTRE.TXT
