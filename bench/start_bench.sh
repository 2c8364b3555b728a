#!/usr/bin/env bash
# Start cost: from exec to the first frame, the game beside the minimal SDL program
# (bench/sdl_reference.cpp), taking turns, as whole processes (each run ends right after its
# first frame, so the exit is in both figures).
#   headless: geoquiz --headless --screenshot FILE   vs  sdl_reference --png FILE
#   window:   geoquiz --script (one frame, quit)     vs  sdl_reference (one frame)
# The window half needs a display; without one the script runs itself again under xvfb-run.
# Usage: bench/start_bench.sh [RUNS]   (from the source tree, after scripts/build dev)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/dev
game=$build/geoquiz
ref=$build/bench/sdl_reference
[ -x "$game" ] && [ -x "$ref" ] || { echo "start_bench: build first (scripts/build dev)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "start_bench: no display and no xvfb-run" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'wait 0.02\nquit\n' >"$tmp/first-frame.txt"
# No sound server here; the dummy driver keeps the game from waiting for one.
export SDL_AUDIODRIVER=dummy

ms() {  # milliseconds one command takes, start to exit
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000)) | awk '{printf "%.1f", $1 / 1000}'
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

pair() {  # name, then the game's command and the reference's, separated by --
  local name=$1
  shift
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}" >/dev/null 2>&1 || true  # warm-up: caches, the data folder
  "${b[@]}" >/dev/null 2>&1 || true
  : >"$tmp/a" && : >"$tmp/b" && : >"$tmp/r"
  for _ in $(seq "$runs"); do
    ta=$(ms "${a[@]}")
    tb=$(ms "${b[@]}")
    echo "$ta" >>"$tmp/a"
    echo "$tb" >>"$tmp/b"
    awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.3f\n", a / b}' >>"$tmp/r"
  done
  printf '| %s | %s ms | %s ms | %sx | %s to %sx |\n' "$name" "$(median <"$tmp/a")" "$(median <"$tmp/b")" \
    "$(median <"$tmp/r")" "$(sort -n "$tmp/r" | head -1)" "$(sort -n "$tmp/r" | tail -1)"
}

echo "| start, median of $runs | GeoQuiz | reference | ratio (median) | ratio range |"
echo "| --- | --- | --- | --- | --- |"
pair "headless, exec to first frame written as PNG" \
  "$game" --headless --screenshot "$tmp/game.png" --data-dir "$tmp/data" -- "$ref" --png "$tmp/ref.png"
pair "window, exec to first frame presented" \
  "$game" --script "$tmp/first-frame.txt" --data-dir "$tmp/data" -- "$ref"
