#!/usr/bin/env bash
# CPU time per second of the whole game process in a window on a virtual display (Xvfb, software
# GL), on the title (its pictures pulse), in the parts list at rest and on a settled level, beside
# the minimal SDL program presenting a frame at a time (bench/sdl_reference.cpp, --frames).
# The game runs its own loop (no script); taps go through the X server's XTest extension at
# fixed points of the 540 x 960 window, which SDL centres on the 1280 x 1024 screen.
# Usage: bench/idle_cpu.sh [SECONDS]   (from the source tree, after scripts/build dev)
#        GAME=other/geoquiz bench/idle_cpu.sh   to measure another build of the game
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-4}
build=build/dev
game=${GAME:-$build/geoquiz}
ref=$build/bench/sdl_reference
[ -x "$game" ] && [ -x "$ref" ] || { echo "idle_cpu: build first (scripts/build dev)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "idle_cpu: no display and no xvfb-run" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU seconds per second of process $1 over the next $secs seconds.
measure() {
  local a b
  a=$(cpu_ticks "$1")
  sleep "$secs"
  b=$(cpu_ticks "$1")
  awk -v a="$a" -v b="$b" -v s="$secs" -v t="$ticks" 'BEGIN {printf "%.3f", (b - a) / t / s}'
}
# A tap at window point (x, y): pointer there, press, release 80 ms later.
tap() {
  python3 - "$(( (1280 - 540) / 2 + $1 ))" "$(( (1024 - 960) / 2 + $2 ))" <<'EOF'
import ctypes, sys, time
x11, xtest = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
xtest.XTestFakeMotionEvent(d, -1, int(sys.argv[1]), int(sys.argv[2]), 0); x11.XFlush(d); time.sleep(0.05)
xtest.XTestFakeButtonEvent(d, 1, 1, 0); x11.XFlush(d); time.sleep(0.08)
xtest.XTestFakeButtonEvent(d, 1, 0, 0); x11.XFlush(d)
x11.XCloseDisplay(d)
EOF
}

"$ref" --frames 1000000 >/dev/null 2>&1 &
pid=$!
sleep 1
reference=$(measure "$pid")
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
# How often the reference presents here (SDL's vsync on this display), from a run of 240 frames.
t0=$(date +%s%N); timeout 30 "$ref" --frames 240 >/dev/null 2>&1; t1=$(date +%s%N)
ref_hz=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", 240 / ((b - a) / 1e9)}')

"$game" --data-dir "$tmp/data" --lang en --offline --seed 1 >"$tmp/out" 2>&1 &
pid=$!
sleep 3
popup=$(measure "$pid")      # a first start: the privacy popup, standing
tap 270 718; sleep 2         # accept and play: the title
title=$(measure "$pid")
tap 270 750; sleep 2.5       # play: the parts list
parts=$(measure "$pid")
tap 270 160; sleep 2.5       # the first part: its levels
tap 82 268; sleep 3          # the first level, once its cards have slid in
level=$(measure "$pid")
kill "$pid"; wait "$pid" 2>/dev/null || true
pid=

ratio() { awk -v a="$1" -v b="$reference" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
printf 'reference (clear, copy, present; about %s Hz here): %s CPU s/s\n' "$ref_hz" "$reference"
printf '%-28s %s CPU s/s  (%sx the reference)\n' "privacy popup (still)" "$popup" "$(ratio "$popup")" \
  "title (pulses)" "$title" "$(ratio "$title")" "parts list at rest" "$parts" "$(ratio "$parts")" \
  "settled level" "$level" "$(ratio "$level")"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
