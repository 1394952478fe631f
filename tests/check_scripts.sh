#!/usr/bin/env bash
# Checks the scripts' answers to their options, none of which builds anything: --help gives
# the script's own French usage on standard output and status 0, wherever it stands among the
# options; an unknown option or a wrong value is refused in one line on standard error, status
# 2; scripts/web with its port taken says so in one line that names --port, before any build.
# And scripts/test's counts of a CTest run: a skipped case is counted as skipped, not passed.
#   tests/check_scripts.sh SOURCE_DIR
set -uo pipefail
root=$1
out=$(mktemp) err=$(mktemp)
server=
trap 'rm -f "$out" "$err"; [ -z "$server" ] || kill "$server" 2>/dev/null' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run STATUS SCRIPT ARGUMENT...: the script's status must be STATUS.
run() {
  local want=$1 script=$2; shift 2
  "$root/scripts/$script" "$@" >"$out" 2>"$err" </dev/null
  local got=$?
  [ "$got" -eq "$want" ] || fail "scripts/$script $*: status $got, not $want ($(head -c 300 "$err"))"
}
# The usage on standard output, nothing on standard error.
usage_given() {
  local script=$1; shift
  run 0 "$script" "$@"
  head -n 1 "$out" | grep -q "^usage : scripts/$script" || fail "scripts/$script $*: no usage: $(head -n 2 "$out")"
  [ ! -s "$err" ] || fail "scripts/$script $*: wrote on standard error: $(cat "$err")"
}
# One line on standard error that names WORD, nothing on standard output.
refused() {
  local word=$1 script=$2; shift 2
  run 2 "$script" "$@"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "scripts/$script $*: not one line: $(cat "$err")"
  grep -q -F -- "$word" "$err" || fail "scripts/$script $*: the message does not name $word: $(cat "$err")"
  [ ! -s "$out" ] || fail "scripts/$script $*: wrote on standard output: $(cat "$out")"
}

for script in test package web build-dos run bench fuzz; do
  usage_given "$script" --help
  refused --bogus "$script" --bogus
done
# --help after other options, in either order: the options before it were taken.
usage_given package --deb "$root/build-package" --help
usage_given package "$root/build-package" --freedos --deb --help
usage_given web --port 8851 --build-only --help
usage_given web --build-only --port=8851 --help
usage_given test --only web,fuzz --only ordinary --help
usage_given fuzz --build "$root/build-fuzz" --seconds 3 --help
usage_given fuzz 3 "$root/build-fuzz" --help
usage_given bench --rest 0 --rounds 2 --help
usage_given build-dos "$root/build-dos" --help
# The unknown option after the others, and values checked whatever the order.
refused --bogus package "$root/build-package" --deb --bogus
refused « package a b
refused sanitizer test --only ordinary,sanitizer
refused --port web --build-only --port
refused 99999 web --port 99999 --build-only
refused 99999 web --build-only --port 99999
refused « fuzz --seconds 0 --build x
refused « fuzz --build x --seconds 0
refused « bench --rounds x
refused « build-dos a b

# The port taken: held by a listening socket of our own.
port_file=$(mktemp)
python3 -c 'import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
time.sleep(60)' "$port_file" &
server=$!
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
port=$(cat "$port_file")
rm -f "$port_file"
run 1 web --port "$port"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q -F -- "$port" "$err" && grep -q -F -- "--port" "$err" ||
  fail "scripts/web --port $port (taken): $(cat "$err")"
[ ! -s "$out" ] || fail "scripts/web --port $port (taken) wrote: $(cat "$out")"

# CTest's output of a run with one case passed, two skipped (by return code and by the
# test's own words) and one failed, and of a run with everything passed.
. "$root/scripts/lib.sh"  # ctest_counts
cat >"$out" <<'LOG'
1/4 Test #1: a ................................   Passed    0.00 sec
2/4 Test #2: b ................................***Skipped   0.00 sec
3/4 Test #3: c ................................***Failed    0.00 sec
4/4 Test #4: d ................................***Skipped   0.00 sec

75% tests passed, 1 tests failed out of 4

Total Test time (real) =   0.01 sec

The following tests did not run:
	  2 - b (Skipped)
	  4 - d (Skipped)

The following tests FAILED:
	  3 - c (Failed)
Errors while running CTest
LOG
[ "$(ctest_counts "$out")" = "1 1 2" ] || fail "ctest_counts gives $(ctest_counts "$out"), not 1 1 2"
printf '1/1 Test #1: a ....   Passed    0.00 sec\n\n100%% tests passed, 0 tests failed out of 1\n' >"$out"
[ "$(ctest_counts "$out")" = "1 0 0" ] || fail "ctest_counts gives $(ctest_counts "$out"), not 1 0 0"
printf 'No tests were found!!!\n' >"$out"
[ -z "$(ctest_counts "$out")" ] || fail "ctest_counts finds counts without a summary"

[ $failures -eq 0 ] && echo "the scripts answer their options and count skipped cases"
exit $((failures > 0))
