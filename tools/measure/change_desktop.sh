#!/usr/bin/env bash
# Keeps the server's desktop changing until it is told to stop (SIGTERM): a
# terminal that scrolls (an xterm printing 50 lines a second), the root photo
# swapped every 2 s, and the pointer going round a circle 20 times a second.
# On the way out the desktop is put back as it was: the first photo, the
# pointer at rest, no scrolling terminal.
#   change_desktop.sh DISPLAY PHOTO_A PHOTO_B REST_X REST_Y
set -u
export DISPLAY=$1
photo_a=$2
photo_b=$3
rest_x=$4
rest_y=$5

pids=()
# shellcheck disable=SC2317 # called by the trap
restore() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  display -window root "$photo_a" || true # it exits 1 after setting the background
  xdotool mousemove "$rest_x" "$rest_y"
  exit 0
}
trap restore TERM INT

# shellcheck disable=SC2016 # the loop is the terminal's shell's to expand
xterm +bc -geometry 90x30+620+420 -title scrolling -e sh -c \
  'i=0; while :; do i=$((i+1)); echo "line $i: the quick brown fox jumps over the lazy dog $(date +%T.%N)"; sleep 0.02; done' &
pids+=($!)

(
  while :; do
    sleep 2
    display -window root "$photo_b" || true
    sleep 2
    display -window root "$photo_a" || true || true # it exits 1 after setting the background
  done
) &
pids+=($!)

# 40 points round a circle of radius 200 about the middle of the screen.
mapfile -t circle < <(awk 'BEGIN { for (a = 0; a < 360; a += 9) { r = a * 3.14159265 / 180
  printf "%d %d\n", 640 + 200 * cos(r), 512 + 200 * sin(r) } }')
(
  while :; do
    for point in "${circle[@]}"; do
      # shellcheck disable=SC2086 # "x y", two words
      xdotool mousemove $point
      sleep 0.05
    done
  done
) &
pids+=($!)

while :; do sleep 1 & wait $!; done
