#!/usr/bin/env bash
# Checks that the program reaches the machine through the platform interface alone: no file of
# the program includes a header of the virtual PC, the hosts, the executables or the DOS
# platform (found by the file's own folder or by src/), and every symbol that the program takes
# from the virtual PC or the hosts is named by the interface's headers (src/platform/*.h and the
# far-memory accessor the program is compiled with).
#   tests/check_interface.sh SOURCE_DIR PROGRAM.a VPC.a HOSTS.a
set -euo pipefail
root=$1 program=$2; shift 2
src=$root/src
. "$root/scripts/lib.sh"  # module_setting
read -r -a directories <<<"$(module_setting directories) $(module_setting run_time)"
status=0

# The includes.
for directory in "${directories[@]}"; do
  for file in "$src/$directory"/*.h "$src/$directory"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r name; do
      for place in "$(dirname "$file")/$name" "$src/$name"; do
        [ -e "$place" ] || continue
        resolved=$(realpath -m "$place")
        case ${resolved#"$src"/} in
          platform/vpc/* | platform/hosts/* | platform/dos/*)
            echo "${file#"$root"/} includes ${resolved#"$root"/}, which is not the platform interface"
            status=1 ;;
        esac
      done
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$file")
  done
done

# The symbols: the names that the interface's headers declare (comments left out), and what
# the program leaves undefined that the lower layers define.
declared=$(sed 's://.*$::' "$src"/platform/*.h "$src"/platform/vpc/access/*.h |
           grep -o '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
defined=$(nm --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /[A-Z]/ { print $3 }' | sort -u)
while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  name=$(echo "$symbol" | c++filt | sed 's/(.*//')
  if [[ $name == *::* ]] || ! grep -q -x -F "$name" <<<"$declared"; then
    echo "the program takes $(echo "$symbol" | c++filt) from below, which the platform interface does not name"
    status=1
  fi
done < <(nm --undefined-only "$program" | awk '{ print $NF }' | sort -u | comm -12 <(echo "$defined") -)

[ $status -eq 0 ] && echo "the program sees the platform interface alone"
exit $status
