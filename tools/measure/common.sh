# The pieces the measurement scripts share (tools/measure-viewers,
# tools/measure-first-picture), sourced by them: packages on demand, the
# Kestrel build, a scratch directory, processes started and stopped, X servers
# and the counting relay. Servers listen on 127.0.0.1 only.
#
# The caller sets $me (its name, for messages) and $keep (1: keep the scratch
# directory), runs from the tree's top, and calls measure_begin before it
# starts anything.
# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # its globals are the sourcing script's

here=tools/measure

# What the measurement needs beyond tools/install-deps, installed on demand.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}" >&2
  if ! "${as_root[@]}" apt-get install -y -q "${missing[@]}" >&2; then
    "${as_root[@]}" apt-get update -q >&2
    "${as_root[@]}" apt-get install -y -q "${missing[@]}" >&2
  fi
}

# Builds kestrel in $1 unless $2 names a program already; the program in $kestrel.
build_kestrel() { # build-dir [program]
  kestrel=${2:-}
  if [ -z "$kestrel" ]; then
    if [ ! -f "$1/CMakeCache.txt" ]; then
      cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    fi
    cmake --build "$1" -j4 --target kestrel >/dev/null
    kestrel=$(realpath "$1/kestrel")
  fi
  [ -x "$kestrel" ] || { echo "$me: no program $kestrel" >&2; exit 1; }
}

started=() # every process started through spawn, stopped on the way out
# shellcheck disable=SC2317 # called by the trap
measure_cleanup() {
  local p i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    p=${started[i]}
    kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null || true
  done
  for p in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null || true
  done
  if [ "$keep" = 1 ]; then echo "scratch kept: $work" >&2; else rm -rf "$work"; fi
}

# The scratch directory in $work; every process spawned is stopped on exit,
# also on an error or a signal.
measure_begin() {
  work=$(mktemp -d)
  trap measure_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  set -m # every background job its own process group, so that a stop reaches its children
}

# Starts "$@" in the background; its pid in $last_pid, remembered for cleanup.
spawn() {
  "$@" &
  last_pid=$!
  started+=("$last_pid")
}

# Stops one process this script started (its group), gently first.
stop() {
  local p=$1
  kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null || true
  for _ in $(seq 80); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
}

# Waits for a file that an X server writes its display number into (-displayfd).
wait_display_file() { # file pid log
  for _ in $(seq 400); do
    [ -s "$1" ] && break
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$1" ] || { echo "$me: the X server did not start" >&2; cat "$3" >&2; exit 1; }
  last_display=":$(head -n1 "$1")"
}

# An Xvfb on a free display (it picks one itself); the display in
# $last_display, its pid in $last_pid.
start_xvfb() { # name screen (WxHxD)
  local fd_file="$work/$1.display"
  : >"$fd_file"
  spawn Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$2" 3>"$fd_file" >"$work/$1.log" 2>&1
  wait_display_file "$fd_file" "$last_pid" "$work/$1.log"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_file_line() { # file pattern seconds
  local n=$(($3 * 20))
  for _ in $(seq "$n"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

status_value() { # status-file key
  sed -n "s/^$2=//p" "$1" 2>/dev/null
}

# The first visible window of a process whose name matches, on $viewer_display.
window_of() { # pid name-pattern
  DISPLAY=$viewer_display timeout 20 xdotool search --sync --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1
}

# A photo-like picture (ImageMagick's plasma fractal) of a size.
make_photo() { # file WxH seed blur
  convert -size "$2" -seed "$3" plasma:fractal -blur "0x$4" -depth 8 "$1"
}

# A picture as an X server's root window (display exits 1 after setting it).
set_root_picture() { # display file
  DISPLAY=$1 display -window root "$2" || true
}

# The counting relay in front of 127.0.0.1:PORT; its pid in $relay_pid, its
# port in $relay_port, its status file in $relay_status.
start_relay() { # name target-port quiet-seconds
  relay_status="$work/$1.status"
  rm -f "$work/$1.port"
  spawn python3 "$here/count_relay.py" --target "127.0.0.1:$2" --port-file "$work/$1.port" \
    --status "$relay_status" --quiet "$3"
  relay_pid=$last_pid
  for _ in $(seq 100); do [ -s "$work/$1.port" ] && break; sleep 0.05; done
  relay_port=$(cat "$work/$1.port")
}

# Waits until the relay knows the first complete picture or the viewer has
# ended; 0 when it was seen.
wait_for_picture() { # status-file viewer-pid seconds
  local picture
  for _ in $(seq $(($3 * 10))); do
    picture=$(status_value "$1" picture_bytes)
    [ -n "$picture" ] && [ "$picture" -ge 0 ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
