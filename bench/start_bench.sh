#!/usr/bin/env bash
# Start cost: from exec to the first frame, the game beside the minimal SDL program
# (bench/sdl_reference.cpp), taking turns. Both print the moment of their first frame (written as
# a PNG, or presented in the window) when GEOQUIZ_REPORT_FIRST_FRAME is set; a run counts from
# just before its exec to that moment, and the whole process to its exit is shown beside it.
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

export GEOQUIZ_REPORT_FIRST_FRAME=1

run() {  # prints "FIRST_FRAME_MS EXIT_MS" of one run of the command
  local t0 t1 first
  t0=$(date +%s%N)
  "$@" >/dev/null 2>"$tmp/err" || true
  t1=$(date +%s%N)
  first=$(awk '/^first frame / {print $3; exit}' "$tmp/err")
  [ -n "$first" ] || { echo "start_bench: no first frame from $1" >&2; cat "$tmp/err" >&2; exit 1; }
  awk -v s="$t0" -v f="$first" -v e="$t1" 'BEGIN {printf "%.1f %.1f\n", (f - s) / 1e6, (e - s) / 1e6}'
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
  : >"$tmp/a" && : >"$tmp/b" && : >"$tmp/r" && : >"$tmp/ae" && : >"$tmp/be"
  for _ in $(seq "$runs"); do
    read -r fa ea < <(run "${a[@]}")
    read -r fb eb < <(run "${b[@]}")
    echo "$fa" >>"$tmp/a" && echo "$ea" >>"$tmp/ae"
    echo "$fb" >>"$tmp/b" && echo "$eb" >>"$tmp/be"
    awk -v a="$fa" -v b="$fb" 'BEGIN {printf "%.3f\n", a / b}' >>"$tmp/r"
  done
  printf '| %s | %s ms | %s ms | %sx | %s to %sx | %s ms / %s ms |\n' "$name" "$(median <"$tmp/a")" \
    "$(median <"$tmp/b")" "$(median <"$tmp/r")" "$(sort -n "$tmp/r" | head -1)" "$(sort -n "$tmp/r" | tail -1)" \
    "$(median <"$tmp/ae")" "$(median <"$tmp/be")"
}

echo "| exec to first frame, median of $runs | GeoQuiz | reference | ratio (median) | ratio range | to exit: GeoQuiz / reference |"
echo "| --- | --- | --- | --- | --- | --- |"
pair "headless, first frame written as PNG" \
  "$game" --headless --screenshot "$tmp/game.png" --data-dir "$tmp/data" -- "$ref" --png "$tmp/ref.png"
pair "window (virtual display), first frame presented" \
  "$game" --script "$tmp/first-frame.txt" --data-dir "$tmp/data" -- "$ref"
