#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# movra-cli.exe find under wine against two simulated sensors behind
# MOVRA_COM (run through with_com_port, movra-sim with --address 9
# --baud-code 0 --parity-code 1 --fixed 4242 --also 6:1:2:-17):
#   cli_find_test.sh MOVRA_CLI_EXE WINE_RUN PREFIX
# The first sensor found and its options pasted back into read, the whole
# bus of two sensors at their own settings, Ctrl+C ending a scan with what
# it found, and a COM name that is no serial device skipped with the reason.
set -uo pipefail
cli="$1" wine_run="$2" prefix="$3"
cd "$MOVRA_RUN_DIR" || exit 1
passed=0 failed=0
check() {  # check "what" COMMAND...
  local what="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
run() { "$wine_run" "$prefix" "$cli" "$@" | tr -d '\r'; }
first="--port $MOVRA_COM --baud 9600 --parity odd1 --address 9  # reading 4.242000"
second="--port $MOVRA_COM --baud 19200 --parity even1 --address 6  # reading -0.017000"

run find --port "$MOVRA_COM" --first --max-address 10 >first.out 2>first.err
check "find --first exits 0" [ $? -eq 0 ]
check "find --first prints the sensor as options" [ "$first" = "$(cat first.out)" ]
check "and its port's line" grep -q "^$MOVRA_COM: scanned in [0-9]* tries, 1 sensor found" first.err

# Pasted back, the options read the sensor.
read -ra options <<<"${first%%#*}"
run read --count 1 "${options[@]}" >pasted.out 2>pasted.err
check "the pasted options read the sensor" [ "4.242000" = "$(cat pasted.out)" ]

# The whole bus: every line of the settings tables, as the usage names
# them, at each of the ten addresses.
names() { sed -n "s/^common: .*--$1 \([^ ]*\) .*/\1/p" usage.out | tr '|' '\n' | wc -l; }
run --help >usage.out 2>&1
tries=$(($(names baud) * $(names parity) * 10))
check "the usage names the rates and the presets" [ "$tries" -gt 0 ]

run find --port "$MOVRA_COM" --max-address 10 >bus.out 2>bus.err
check "find on the bus exits 0" [ $? -eq 0 ]
check "both sensors, at their own settings" [ "$(printf '%s\n%s' "$first" "$second")" = "$(cat bus.out)" ]
check "the whole bus tried" grep -q "^$MOVRA_COM: scanned in $tries tries, 2 sensors found" bus.err

run find --port "$MOVRA_COM_FILE" >file.out 2>file.err
check "no port that opens exits 1" [ $? -eq 1 ]
check "and says why" grep -q "^$MOVRA_COM_FILE: skipped: " file.err || cat file.err >&2

# Ctrl+C once the first sensor is printed: the scan ends with it.
"$wine_run" "$prefix" "$cli" find --port "$MOVRA_COM" >cancel.out 2>cancel.err &
pid=$!
for _ in $(seq 300); do
  [ -s cancel.out ] && break
  sleep 0.1
done
kill -INT "$pid"
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "FAILED: find still running 15 s after Ctrl+C" >&2
fi
wait "$pid"
check "find exits 0 after Ctrl+C with a sensor found" [ $? -eq 0 ]
check "and printed it" [ "$first" = "$(tr -d '\r' <cancel.out | head -1)" ]
check "and says it was cancelled" grep -q "^$MOVRA_COM: cancelled after [0-9]* tries" cancel.err

echo "movra-cli.exe find: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
