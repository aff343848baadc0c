#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# movra-cli.exe under wine publishing to mosquitto brokers of the test's own
# on Linux loopback, read back by mosquitto_sub, against the simulated
# sensor on MOVRA_COM (run through with_com_port):
#   mqtt_cli_test.sh MOVRA_CLI_EXE WINE_RUN PREFIX MOSQUITTO MOSQUITTO_SUB TRUST_CA_EXE
# The readings in the order they were printed, the status online then
# offline, the last will after a kill, TLS with the broker's CA, a broker
# whose CA is not the one given refused with the reason, and without a CA
# file the CAs of Windows' ROOT store (TRUST_CA_EXE adds one there and
# takes it out again).
set -uo pipefail
cli="$1" wine_run="$2" prefix="$3" mosquitto="$4" mosquitto_sub="$5" trust_ca="$6"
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
# The first read waits the port's whole settle pause (2 s); the others
# what the simulated sensor needs (--settle).
settle=(--settle 100)
# says FILE PATTERN: a line of FILE (its CR LF as LF) matches.
says() { tr -d '\r' <"$1" | grep -q "$2"; }

brokers=() subscribers=() trusted=""
teardown() {
  local pid
  [ -n "$trusted" ] && "$wine_run" "$prefix" "$trust_ca" remove "$trusted" </dev/null
  for pid in "${subscribers[@]}" "${brokers[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
}
trap teardown EXIT

# start_broker NAME [LISTENER LINES]: a broker on a free loopback port, its
# folder NAME; sets port. A port taken by another program between the
# choice and the bind ends the broker at once: another port then.
start_broker() {
  local name="$1" lines="${2:-}" attempt pid
  mkdir -p "$name"
  for attempt in 1 2 3 4 5; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    {
      printf 'listener %s 127.0.0.1\n%s' "$port" "$lines"
      # As root it would switch to its own user, who may not read here.
      printf 'user %s\nallow_anonymous true\n' "$(id -un)"
    } >"$name/mosquitto.conf"
    "$mosquitto" -c "$name/mosquitto.conf" >"$name/broker.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        brokers+=("$pid")
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "no broker could be started: $(cat "$name/broker.log")" >&2
  return 1
}

# subscribe FILE PORT TOPIC: every message on TOPIC as "topic payload"
# lines into FILE, once the broker has granted the subscription (5 s).
subscribe() {
  local file="$1"
  # Line by line: its debug lines (SUBACK) would wait in its buffer.
  stdbuf -oL "$mosquitto_sub" -h 127.0.0.1 -p "$2" -t "$3" -q 1 -v -d >"$file.debug" 2>&1 &
  subscribers+=($!)
  for _ in $(seq 100); do
    grep -q SUBACK "$file.debug" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "the subscriber got no SUBACK: $(cat "$file.debug")" >&2
  return 1
}
messages() {  # messages FILE TOPIC: the payloads on TOPIC so far, in order
  grep "^$2 " "$1.debug" | cut -d' ' -f2-
}
# wait_for FILE TOPIC PATTERN: until a payload on TOPIC matches (10 s).
wait_for() {
  for _ in $(seq 200); do
    messages "$1" "$2" | grep -q "$3" && return 0
    sleep 0.05
  done
  return 1
}
# A printed reading as a payload carries it: 14.840000 as 14.84.
as_payload_value() { sed -E 's/(\.[0-9]*[1-9])0+$/\1/; s/\.0+$/.0/'; }

# --- readings in order, the status around them ----------------------------
start_broker plain || exit 1
plain_port=$port
topic=plant/line4/gauge7
subscribe plain.sub "$plain_port" "$topic/#" || exit 1
run read --port "$MOVRA_COM" --count 20 --mqtt "mqtt://127.0.0.1:$plain_port/$topic" >read.out 2>read.err
check "read with --mqtt exits 0" [ $? -eq 0 ]
check "twenty readings printed" [ "$(grep -c . read.out)" -eq 20 ]
check "the summary counts them published" says read.err "published 20, queued 0, dropped 0$"
wait_for plain.sub "$topic/status" '"state":"offline"'
messages plain.sub "$topic/reading" | sed -E 's/.*"value":([-0-9.]+).*/\1/' >published.values
as_payload_value <read.out >printed.values
# The simulated sensor's slow wave: the values change from one to the next.
check "the readings vary" [ "$(sort -u printed.values | grep -c .)" -gt 1 ]
check "every reading published once, in the order printed" cmp -s printed.values published.values
check "each payload is a reading" [ "$(messages plain.sub "$topic/reading" | grep -c '"state":"reading"}$')" -eq 20 ]
check "the status says online first" \
  grep -q "\"state\":\"online\".*\"port\":\"$MOVRA_COM\"" <(messages plain.sub "$topic/status" | head -n1)
check "and offline at a clean end" [ "$(messages plain.sub "$topic/status" | tail -n1)" = '{"state":"offline"}' ]

# --- the last will ---------------------------------------------------------
# A gauge of its own: the first one's retained "offline" is no answer here.
topic=plant/line4/gauge8
subscribe will.sub "$plain_port" "$topic/#" || exit 1
"$wine_run" "$prefix" "$cli" record --port "$MOVRA_COM" "${settle[@]}" --interval 100 --duration 60 --out killed.csv \
  --mqtt "mqtt://127.0.0.1:$plain_port/$topic" >killed.out 2>killed.err &
pid=$!
wait_for will.sub "$topic/status" '"state":"online"'
check "the record's status online" [ $? -eq 0 ]
wait_for will.sub "$topic/reading" '"state":"reading"'
kill -KILL "$pid"
wait "$pid" 2>/dev/null
wait_for will.sub "$topic/status" '"state":"offline"'
check "killed, the last will says offline" [ $? -eq 0 ]
# Retained: one who subscribes later is told at once.
check "and is retained" [ "$("$mosquitto_sub" -h 127.0.0.1 -p "$plain_port" -t "$topic/status" -C 1 -W 5)" = \
                          '{"state":"offline"}' ]

# --- TLS -------------------------------------------------------------------
# A plant's CA and the broker's certificate for 127.0.0.1 signed by it;
# another CA, which signed nothing of the broker's.
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$1" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_ca plant-ca && make_ca other-ca || exit 1
openssl req -newkey rsa:2048 -nodes -keyout broker.key -out broker.csr -subj /CN=broker 2>/dev/null &&
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >broker.ext &&
  openssl x509 -req -in broker.csr -CA plant-ca.pem -CAkey plant-ca.key -CAcreateserial -days 2 \
    -extfile broker.ext -out broker.pem 2>/dev/null || exit 1
start_broker tls "certfile $PWD/broker.pem
keyfile $PWD/broker.key
" || exit 1
tls_url="mqtts://127.0.0.1:$port/$topic"

run read --port "$MOVRA_COM" "${settle[@]}" --count 3 --mqtt "$tls_url" --mqtt-ca plant-ca.pem >tls.out 2>tls.err
check "TLS with the plant's CA exits 0" [ $? -eq 0 ]
check "and publishes the readings" says tls.err "published 3, queued 0, dropped 0$"

run read --port "$MOVRA_COM" "${settle[@]}" --count 3 --mqtt "$tls_url" --mqtt-ca other-ca.pem >wrong.out 2>wrong.err
status=$?
check "another CA: exit 6 (published nothing)" [ "$status" -eq 6 ]
check "the reason: an unknown CA, in OpenSSL's words" \
  says wrong.err "TLS: the broker's certificate is signed by an unknown CA (unable to get local issuer certificate)"
check "and nothing published" says wrong.err "published 0, queued 3, dropped 0$"

# Without --mqtt-ca: the CAs that Windows trusts, in its ROOT store, where
# the plant's CA is not yet, and then is.
run read --port "$MOVRA_COM" "${settle[@]}" --count 3 --mqtt "$tls_url" >system.out 2>system.err
check "the plant's CA not in the system's store: exit 6" [ $? -eq 6 ]
check "the reason: an unknown CA" says system.err "TLS: the broker's certificate is signed by an unknown CA"
"$wine_run" "$prefix" "$trust_ca" add plant-ca.pem </dev/null && trusted=plant-ca.pem
check "the plant's CA added to the ROOT store" [ -n "$trusted" ]
run read --port "$MOVRA_COM" "${settle[@]}" --count 3 --mqtt "$tls_url" >trusted.out 2>trusted.err
check "with the plant's CA in the system's store: exit 0" [ $? -eq 0 ]
# The two refused runs' readings, kept in the journal, go first.
check "the earlier runs' readings first" says trusted.err "6 readings an earlier run did not publish go first"
check "and the readings published" says trusted.err "published 9, queued 0, dropped 0$"

echo "movra-cli.exe publishing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
