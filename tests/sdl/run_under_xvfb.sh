#!/usr/bin/env bash
# Runs a program on an X server of its own: an Xvfb that picks a free display
# and listens on no TCP port. Exits 77 (skipped) when Xvfb or the X tools the
# tests drive it with are missing.
set -u
# Listing a test program's cases needs no X server: ctest's test discovery
# runs it so at build time, where there may be none.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
for tool in Xvfb xdotool xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" \
  >"$work/log" 2>&1 &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

# Xvfb writes the display number once it accepts clients.
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$work/log"
    echo "Xvfb did not start"
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  cat "$work/log"
  echo "Xvfb did not start within 10 s"
  exit 1
fi

DISPLAY=":$(head -n1 "$work/display")" "$@"
