#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A mosquitto broker of the test's own on Linux loopback and a subscriber to
# everything under it, for a window test under wine (run through
# with_com_port):
#   mqtt_window_test.sh MOSQUITTO MOSQUITTO_SUB -- COMMAND [ARGS...]
# COMMAND finds in its environment:
#   MOVRA_BROKER_PORT      the broker's port on 127.0.0.1
#   MOVRA_BROKER_MESSAGES  the subscriber's file (a Linux path): a line
#                          "topic payload" a message, in the order they came
set -uo pipefail
mosquitto="$1" mosquitto_sub="$2"
shift 2
[ "${1:-}" = "--" ] && shift
dir="$MOVRA_RUN_DIR/broker"
mkdir -p "$dir" || exit 1
broker="" subscriber=""
teardown() {
  local pid
  for pid in $subscriber $broker; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
}
trap teardown EXIT

# A free loopback port: one taken by another program between the choice and
# the bind ends the broker at once, and another is tried.
for attempt in 1 2 3 4 5; do
  port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  {
    printf 'listener %s 127.0.0.1\n' "$port"
    # As root it would switch to its own user, who may not read here.
    printf 'user %s\nallow_anonymous true\n' "$(id -un)"
  } >"$dir/mosquitto.conf"
  "$mosquitto" -c "$dir/mosquitto.conf" >"$dir/broker.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      broker=$pid
      break 2
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
[ -n "$broker" ] || { echo "no broker could be started: $(cat "$dir/broker.log")" >&2; exit 1; }

messages="$dir/messages"
# Line by line: its debug lines (SUBACK) would wait in its buffer.
stdbuf -oL "$mosquitto_sub" -h 127.0.0.1 -p "$port" -t '#' -q 1 -v -d >"$messages" 2>&1 &
subscriber=$!
for _ in $(seq 100); do
  grep -q SUBACK "$messages" 2>/dev/null && break
  sleep 0.05
done
grep -q SUBACK "$messages" || { echo "the subscriber got no SUBACK: $(cat "$messages")" >&2; exit 1; }

MOVRA_BROKER_PORT=$port MOVRA_BROKER_MESSAGES=$messages "$@"
