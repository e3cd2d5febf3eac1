#!/usr/bin/env bash
# The program itself in its SDL window (under run_under_xvfb.sh): it starts,
# shows the connection chooser's backdrop, and ends when asked to quit.
#   program_window.sh KESTREL SHOT.png [device options...]
set -u
program=$1
shot=$2
shift 2
# Settings files of its own, not those beside the program.
KESTREL_CONFIG_DIR=$(mktemp -d)
export KESTREL_CONFIG_DIR
trap 'rm -rf "$KESTREL_CONFIG_DIR"' EXIT
"$program" --stderr-messages "$@" &
pid=$!
window=$(timeout 20 xdotool search --sync --name KestrelHIRES | head -n1)
if [ -z "$window" ]; then
  echo "no window appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
sleep 1 # a few passes of the main loop: the chooser is drawn and presented
import -window "$window" "$shot"
# The backdrop's band at the top is blue; a window that shows nothing is black.
mean=$(convert "$shot" -crop 100%x20%+0+0 -format '%[fx:mean.b*100]' info:)
echo "top band blue: $mean%"
# As the desktop asks a program to quit (SIGINT is ignored in a background
# job): SDL makes it a close request.
kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end within 5 s of its window closing"
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
awk -v m="$mean" 'BEGIN { exit !(m > 20) }' || { echo "the window shows no backdrop"; exit 1; }
echo "ok: $shot"
