#!/usr/bin/env bash
# Checks that the libraries' layers point one way: nothing that the lower layers (the virtual PC
# and the hosts, or the DOS build's run-time layer and DOS platform) leave undefined is defined
# by the program, but the program's entry when one is named (the DOS start-up calls it).
#   tests/check_layers.sh [--entry NAME] PROGRAM.a LOWER.a...
set -euo pipefail
entry=
if [ "${1:-}" = --entry ]; then entry=$2; shift 2; fi
program=$1; shift
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm --defined-only "$program" | awk 'NF == 3 && $2 ~ /[A-Z]/ { print $3 }' | sort -u >"$defined"
status=0
for library in "$@"; do
  crossing=$(nm --undefined-only "$library" | awk '{ print $NF }' | sort -u | comm -12 "$defined" - |
             c++filt | { grep -v -x -F "$entry()" || true; })
  if [ -n "$crossing" ]; then
    echo "$(basename "$library") needs symbols of the program:"
    echo "$crossing" | sed 's/^/  /'
    status=1
  fi
done
[ $status -eq 0 ] && echo "one way: $(basename "$program") is needed by none of: $(for l in "$@"; do basename "$l"; done | xargs)"
exit $status
