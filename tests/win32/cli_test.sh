#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# movra-cli.exe under wine against the simulated sensor on MOVRA_COM (run
# through with_com_port --register):
#   cli_test.sh MOVRA_CLI_EXE WINE_RUN PREFIX
# The port list from the registry, readings through COMn, and Ctrl+C (SIGINT
# to the wine process, which wine hands to the console control handler as
# CTRL_C_EVENT) ending a record with its last line complete.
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
# Its standard output is in text mode: lines end in CR LF. (pipefail keeps
# the program's exit status.)
run() { "$wine_run" "$prefix" "$cli" "$@" | tr -d '\r'; }
# The first read waits the port's whole settle pause (2 s); the others
# what the simulated sensor needs (--settle).
settle=(--settle 100)

# The port list: SERIALCOMM's names in plain byte order, ours among them.
run ports >ports.out 2>ports.err
check "ports exits 0" [ $? -eq 0 ]
check "ports lists $MOVRA_COM" grep -qx "$MOVRA_COM" ports.out
check "ports in byte order" env LC_ALL=C sort -c ports.out

# Three readings, as the display shows them.
run read --port "$MOVRA_COM" --count 3 >read.out 2>read.err
check "read exits 0" [ $? -eq 0 ]
check "three readings" [ "$(printf '1249.555000\n%.0s' 1 2 3)" = "$(cat read.out)" ]
check "read summary" grep -q "^polls [0-9]*, readings 3," read.err

# The gauge: a signed tolerance, each reading judged, a reading outside
# gating read --count 1 with status 8, and the statistics line.
run read --port "$MOVRA_COM" "${settle[@]}" --count 1 --nominal 1250 --lower-tol -0.4 --upper-tol +0.4 >judged.out 2>judged.err
check "a reading below exits 8" [ $? -eq 8 ]
check "judged below" [ "1249.555000 below" = "$(cat judged.out)" ]
check "the statistics line" grep -q "^stats: count 1, mean 1249.555000, sigma -, .*, below 1, above 0" judged.err

# A record ended by Ctrl+C: wine's own SIGINT handler takes the place of
# the ignored SIGINT a script's background job starts with.
"$wine_run" "$prefix" "$cli" record --port "$MOVRA_COM" "${settle[@]}" --interval 100 --out shift.csv >record.out 2>record.err &
pid=$!
for _ in $(seq 150); do
  [ -f shift.csv ] && [ "$(grep -c $'\r$' shift.csv)" -ge 5 ] && break
  sleep 0.1
done
kill -INT "$pid"
# It ends within the stop sequence (well under 1 s); 15 s is the bound.
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "FAILED: record still running 15 s after Ctrl+C" >&2
fi
wait "$pid"
check "record exits 0 after Ctrl+C" [ $? -eq 0 ]
check "record names its file" [ "$(tr -d '\r' <record.out)" = "shift.csv" ]
check "record summary" grep -q "^polls [0-9]*, readings [1-9]" record.err
lines="$(wc -l <shift.csv)"
check "at least five lines" [ "$lines" -ge 5 ]
# Every line whole: date, time, the served reading or the marker, CR LF.
check "every line complete" [ "$(grep -cE $'^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2},(1249\\.555000|-999\\.000000)\r$' shift.csv)" -eq "$lines" ]
check "the file ends with CR LF" [ "$(tail -c2 shift.csv | od -An -c | tr -d ' ')" = '\r\n' ]
check "readings recorded" grep -q ',1249\.555000' shift.csv

# A reader that takes nothing: a pipe full before movra-cli writes a line.
# Ctrl+C ends read all the same (the writes wait in a thread of their own,
# and are cancelled or left behind), with exit status 0.
mkfifo stalled.fifo
sleep 60 <stalled.fifo &
reader=$!
exec 5>stalled.fifo
head -c 65536 /dev/zero >&5
"$wine_run" "$prefix" "$cli" read --port "$MOVRA_COM" "${settle[@]}" >&5 2>stalled.err &
pid=$!
exec 5>&-
sleep 2  # wine started, connected (0.1 s) and polling
kill -INT "$pid"
start=$(date +%s%N)
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
took_ms=$((($(date +%s%N) - start) / 1000000))
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "FAILED: read into a stalled pipe still running 7 s after Ctrl+C" >&2
fi
wait "$pid"
check "read into a stalled pipe exits 0 after Ctrl+C" [ $? -eq 0 ]
# Under wine the end takes the stop sequence and wine's own time.
check "and within 3 s (took $took_ms ms)" [ "$took_ms" -lt 3000 ]
check "its summary counts what it could not print" grep -q "not printed [1-9]" stalled.err
echo "read into a stalled pipe ended $took_ms ms after Ctrl+C"
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null
rm -f stalled.fifo

# A name beyond the ANSI code page, from the wide command line to a wide
# file name.
name="记录-µ.csv"
run record --port "$MOVRA_COM" "${settle[@]}" --duration 0.5 --out "$name" >utf8.out 2>utf8.err
check "record to a UTF-8 name exits 0" [ $? -eq 0 ]
check "the file has that name" [ -s "$name" ]
check "and is named back" [ "$(cat utf8.out)" = "$name" ]

echo "movra-cli.exe: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
