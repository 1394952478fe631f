#!/usr/bin/env bash
# Checks that the libraries' layers point one way: nothing that the virtual PC or the hosts
# leave undefined is defined by the program.
#   tests/check_layers.sh PROGRAM.a VPC.a HOSTS.a
set -euo pipefail
program=$1; shift
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm --defined-only "$program" | awk 'NF == 3 && $2 ~ /[A-Z]/ { print $3 }' | sort -u >"$defined"
status=0
for library in "$@"; do
  crossing=$(nm --undefined-only "$library" | awk '{ print $NF }' | sort -u | comm -12 "$defined" -)
  if [ -n "$crossing" ]; then
    echo "$(basename "$library") needs symbols of the program:"
    echo "$crossing" | c++filt | sed 's/^/  /'
    status=1
  fi
done
[ $status -eq 0 ] && echo "one way: $(basename "$program") is needed by none of: $(for l in "$@"; do basename "$l"; done | xargs)"
exit $status
