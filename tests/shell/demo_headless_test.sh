#!/usr/bin/env bash
# scripts/demo on a machine without a display, as a user runs it over SSH: readings of the heating
# controller once a second, the panels drawn on its virtual screen (seen through that X server, and
# in the picture the demo writes), and SIGINT (Ctrl-C) ends it in order: exit 0, Orvex.ini
# written. Every wait is for a state, bounded for a loaded two-core machine.
# Usage: demo_headless_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source=$1
build=$2
xscreen="$build/tests/xscreen"
scratch=$(mktemp -d)
# The demo runs in a session of its own, and Orvex in another: whatever happens here, nothing of
# either session (simulators, the readings printer, the X server) outlives the test.
demo=""
end_session() {
  local orvex sid
  orvex=$(cat "$scratch/run/orvex.pid" 2>/dev/null) || orvex=""
  sid=$([ -n "$orvex" ] && ps -o sid= -p "$orvex" 2>/dev/null | tr -d ' ')
  [ -n "$sid" ] && pkill -KILL -s "$sid" 2>/dev/null
  [ -n "$demo" ] && pkill -KILL -s "$demo" 2>/dev/null
  return 0
}
trap 'end_session; rm -rf "$scratch"' EXIT
picture="$build/screenshots/demo.png"
rm -f "$picture"
[ -x "$xscreen" ] || { echo "FAILED: $xscreen is not built"; exit 1; }
# A free port for the manipulator's request server, so that demos of other checkouts do not answer.
manipulator_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# Started with SIGINT at its default, as from a terminal (a background job would ignore it).
setsid env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM --default-signal=INT \
  BUILD_DIR="$build" ORVEX_DEMO_DIR="$scratch/run" KTH9_SIM_PORT=0 KINETRA_PORT="$manipulator_port" \
  DEMO_SHOT_EVERY=1 XDG_RUNTIME_DIR="$scratch" \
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

# Waits up to SECONDS for COMMAND to succeed, failing the test if the demo ends meanwhile.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    kill -0 "$demo" 2>/dev/null || return 1
    ((SECONDS < end)) || return 1
    sleep 0.25
  done
}
# Share of the picture off its background of at least 2 %: the panels, not a black screen.
shows_windows() {
  local facts share
  facts=$("$xscreen" facts "$1" 2>/dev/null) || return 1
  share=$(sed -n 's/^share=\([0-9.]*\) .*/\1/p' <<< "$facts")
  [ -n "$share" ] && awk -v s="$share" 'BEGIN { exit !(s >= 0.02) }'
}
readings() { grep -c 'heating: zone 1 .* zone 2 ' "$scratch/out"; }
readings_reach() { [ "$(readings)" -ge "$1" ]; }
# The demo's X screen, as Orvex got it from xvfb-run.
on_demo_screen() {
  local orvex
  orvex=$(cat "$scratch/run/orvex.pid" 2>/dev/null) || return 1
  env $(tr '\0' '\n' < "/proc/$orvex/environ" | grep -E '^(DISPLAY|XAUTHORITY)=') "$xscreen" "$@"
}

wait_for 240 grep -q 'heating: zone 1 .* zone 2 ' "$scratch/out" || fail "no readings of both zones"
grep -q 'QT_QPA_PLATFORM=vnc' "$scratch/out" || fail "no word on watching it live"
# The heating panel and the menu window are mapped on the demo's screen, and the panel's pixels,
# read from the X server, show its skin.
on_demo_screen wait KTH 120 > /dev/null || fail "no heating panel on the virtual screen"
on_demo_screen wait Orvex 120 > /dev/null || fail "no menu window on the virtual screen"
panel_has_skin() {
  local facts
  facts=$(on_demo_screen shot "$scratch/panel.png" KTH 2>/dev/null) || return 1
  [ "$(sed -n 's/.* colours=\([0-9]*\)$/\1/p' <<< "$facts")" -ge 50 ] 2>/dev/null
}
wait_for 120 panel_has_skin || fail "the heating panel shows no skin on the screen"
# The demo's own picture shows the windows once they are drawn (its first may still be black).
wait_for 120 shows_windows "$picture" || fail "the demo's picture shows no windows"

# Readings keep their second: ten more come in about ten seconds (fifteen leaves room; a reading
# that waited a second after the last one's work took 18). Only a machine with a core to spare can
# keep a second: where the processors were busy nearly all the time, the count is not judged.
# All and idle ticks of the processors this test may run on (taskset narrows them).
cpu_ticks() {
  /usr/bin/python3 -c '
import os
mine = {f"cpu{n}" for n in os.sched_getaffinity(0)}
total = idle = 0
for line in open("/proc/stat"):
    f = line.split()
    if f and f[0] in mine:
        ticks = [int(v) for v in f[1:9]]
        total += sum(ticks); idle += ticks[3] + ticks[4]
print(total, idle)'
}
first=$(readings)
start=$SECONDS
read -r total_before idle_before < <(cpu_ticks)
wait_for 120 readings_reach $((first + 10)) || fail "fewer than 10 more readings in 120 s"
elapsed=$((SECONDS - start))
read -r total_after idle_after < <(cpu_ticks)
idle_percent=$(( 100 * (idle_after - idle_before) / (total_after - total_before + 1) ))
if ((elapsed > 15)); then
  ((idle_percent < 10)) || fail "10 readings took ${elapsed} s with ${idle_percent} % of the processors idle: not once a second"
  echo "10 readings took ${elapsed} s; the processors were idle ${idle_percent} % of it: too busy to judge the second"
fi

kill -INT "$demo"
for _ in $(seq 1 720); do
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$demo" 2>/dev/null && fail "the demo did not end within 180 s after SIGINT"
wait "$demo"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q 'Orvex ended with 0' "$scratch/out" || fail "Orvex did not end with 0"
shows_windows "$picture" || fail "the last picture shows no windows"
grep -q '^\[Module0Form\]' "$scratch/run/Orvex.ini" || fail "Orvex.ini was not written at the end"
# The manipulator file the demo wrote gives each axis a ramp band that holds its own ramps: a
# follower's ramps are brought into that band, and one of 0 and 0 leaves it crawling beside its leader.
ramp_bands=$(awk -F= '
  { sub(/\r$/, "") }
  /^\[Manipulator\]/ { section = "m"; next }
  /^\[Axis[0-9]+\]/ { section = $0; axes[section] = 1; next }
  /^\[/ { section = ""; next }
  section == "m" && $1 == "AxesCount" { count = $2 }
  section in axes { value[section, $1] = $2 }
  END {
    for (a in axes) {
      n++
      for (k = 1; k <= 2; k++) {
        ramp = k == 1 ? "Acceleration" : "Deceleration"
        low = value[a, "Min" ramp]; high = value[a, "Max" ramp]; own = value[a, ramp]
        if (!(low + 0 > 0 && low + 0 <= own + 0 && own + 0 <= high + 0)) bad = bad " " a " " ramp " " low ".." high " (" own ")"
      }
    }
    if (n != count || n == 0) bad = bad " " n " axis sections for AxesCount " count
    print bad ? "out of band:" bad : "ok"
  }' "$scratch/run/demo.zcf")
[ "$ramp_bands" = ok ] || fail "demo.zcf: $ramp_bands"
echo "1 passed, 0 failed"
