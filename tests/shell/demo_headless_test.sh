#!/usr/bin/env bash
# scripts/demo on a machine without a display: after a few seconds of readings, SIGINT (Ctrl-C)
# ends it; it exits with 0 having printed readings of the heating controller and written a
# picture of its virtual screen. Usage: demo_headless_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
scratch=$(mktemp -d)
# Orvex runs in a session of its own: whatever happens here, nothing of that session outlives the test.
end_session() {
  local orvex sid
  orvex=$(cat "$scratch/run/orvex.pid" 2>/dev/null) || return 0
  sid=$(ps -o sid= -p "$orvex" 2>/dev/null | tr -d ' ')
  [ -n "$sid" ] && pkill -KILL -s "$sid" 2>/dev/null
  return 0
}
trap 'end_session; rm -rf "$scratch"' EXIT
picture="$build/screenshots/demo.png"
rm -f "$picture"

# Started with SIGINT at its default, as from a terminal (a background job would ignore it).
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM --default-signal=INT \
  BUILD_DIR="$build" ORVEX_DEMO_DIR="$scratch/run" KTH9_SIM_PORT=0 DEMO_SHOT_EVERY=1 XDG_RUNTIME_DIR="$scratch" \
  "$source/scripts/demo" --no-build > "$scratch/out" 2>&1 &
demo=$!

fail() {
  echo "FAILED: $1"
  echo "---- demo output"
  cat "$scratch/out"
  echo "---- Orvex log"
  cat "$scratch/run/orvex.log" 2>/dev/null
  kill -KILL "$demo" 2>/dev/null
  exit 1
}

# Running: readings of both zones arrive and a picture is written (bounded wait).
for _ in $(seq 1 240); do
  grep -q 'heating: zone 1 .* zone 2 ' "$scratch/out" && [ -s "$picture" ] && break
  kill -0 "$demo" 2>/dev/null || fail "the demo ended by itself"
  sleep 0.25
done
grep -q 'heating: zone 1 .* zone 2 ' "$scratch/out" || fail "no readings"
[ -s "$picture" ] || fail "no picture"
grep -q 'QT_QPA_PLATFORM=vnc' "$scratch/out" || fail "no word on watching it live"

kill -INT "$demo"
for _ in $(seq 1 240); do
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$demo" 2>/dev/null && fail "the demo did not end after SIGINT"
wait "$demo"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q 'Orvex ended with 0' "$scratch/out" || fail "Orvex did not end with 0"
[ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the picture is no PNG"
grep -q '^\[Module0Form\]' "$scratch/run/Orvex.ini" || fail "Orvex.ini was not written at the end"
echo "1 passed, 0 failed"
