#!/usr/bin/env bash
# The real control panel window under a real window manager (openbox on
# Xvfb): opened and closed five times on a 1366 x 768 screen, then on a
# 1024 x 768 one where it no longer fits where it was. Every start puts the
# window's frame where the last close left it (on the smaller screen moved
# in as far as the whole frame needs), its title bar on the screen, and the
# stored WndLeft and WndTop do not change from close to close. A place
# stored with the title bar above the screen opens on it.
#
# Without Xvfb or openbox it says so and is skipped (exit 77), under CI=true
# it fails.
#
# Usage: tests/panel/window_placement_wm.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "${1:?usage: window_placement_wm.sh BUILD_DIR}" && pwd)"
out="$bin"

cannot_run() {
  echo "window-placement: $*" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || cannot_run "$tool is missing (scripts/install-deps.sh installs it)"
done

work="$(mktemp -d /tmp/quorvex-placement-XXXXXX)"
xvfb_pid=""
wm_pid=""
panel_pid=""
stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  wm_pid=""
  xvfb_pid=""
}
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../scripts/panel-shot-lib.sh
source "$root/scripts/panel-shot-lib.sh"
make_installation

failures=0
fail() {
  echo "window-placement: FAIL: $*" >&2
  failures=$((failures + 1))
}

# Starts Xvfb with a screen of SIZE (WxH) and openbox on it, and waits
# until openbox manages the screen.
start_display() {
  local display=$(( 500 + $$ % 300 ))
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  local ready=""
  for _ in $(seq 150); do
    if xprop -root >/dev/null 2>&1; then ready=yes; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$ready" ] || { cat "$work/xvfb.log" >&2; cannot_run "Xvfb did not start on $DISPLAY"; }
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 150); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/openbox.log" >&2
  cannot_run "openbox did not start on $DISPLAY"
}

# The frame's place and size (the panel's window with the borders and the
# title bar the window manager puts around it): "X Y W H".
frame_of() {
  local extents
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')"
  [ -n "$extents" ] || extents="0,0,0,0"
  xwininfo -id "$1" | awk -v extents="$extents" '
    BEGIN { split(extents, e, ",") }  # left, right, top, bottom
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x - e[1], y - e[3], w + e[1] + e[2], h + e[3] + e[4] }'
}
stored() { "$reg" query "$key" /v "$1" 2>/dev/null | awk -v name="$1" '$1 == name { print $NF }'; }

# Opens the panel, waits until the window manager has framed it and it
# stands still, prints its frame, and closes it as a person does (Alt+F4).
open_and_close() {
  open_panel || { fail "the panel did not open"; return 1; }
  local last="" now="" same=0
  for _ in $(seq 50); do
    now="$(frame_of "$window")"
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 5 ] && break
    last="$now"
    sleep 0.1
  done
  placed="$now"
  # Alt+F4 goes to the window manager, which asks the window to close.
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 100); do
    kill -0 "$panel_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$panel_pid" 2>/dev/null; then
    fail "the panel did not close"
    kill "$panel_pid"
  fi
  wait "$panel_pid" 2>/dev/null || true
  panel_pid=""
}

# Checks the frame "X Y W H" lies on a screen of WIDTH x HEIGHT, title bar included.
check_on_screen() {
  local x y w h
  read -r x y w h <<<"$1"
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$2" ] || [ $((y + h)) -gt "$3" ]; then
    fail "$4: the frame $w x $h at $x,$y is not on the $2 x $3 screen"
  fi
}

# Five starts on the larger screen, the first from a window last closed
# 40 px below the screen's top.
set_value "$key" WndLeft 400
set_value "$key" WndTop 40
start_display 1366x768
first=""
for run in 1 2 3 4 5; do
  open_and_close
  echo "1366x768 start $run: frame $placed, stored WndLeft $(stored WndLeft) WndTop $(stored WndTop)"
  check_on_screen "$placed" 1366 768 "1366x768 start $run"
  if [ -z "$first" ]; then
    first="$placed"
    firstStored="$(stored WndLeft) $(stored WndTop)"
    [ "$firstStored" = "400 40" ] || fail "1366x768 start 1: stored $firstStored, opened from 400 40"
  else
    [ "$placed" = "$first" ] || fail "1366x768 start $run: the frame is at $placed, the first start's was at $first"
    [ "$(stored WndLeft) $(stored WndTop)" = "$firstStored" ] \
      || fail "1366x768 start $run: stored $(stored WndLeft) $(stored WndTop), after the first close $firstStored"
  fi
done

# A place stored with the title bar above the screen (as older panels left
# it) opens with the whole frame on the screen, and stays there.
set_value "$key" WndLeft -10
set_value "$key" WndTop -20
open_and_close
echo "1366x768 from -10,-20: frame $placed"
check_on_screen "$placed" 1366 768 "1366x768 from -10,-20"
read -r px py _ <<<"$placed"
[ "$px $py" = "0 0" ] || fail "1366x768 from -10,-20: the frame is at $px,$py, not at the screen's corner"
moved="$placed"
open_and_close
[ "$placed" = "$moved" ] || fail "1366x768 after -10,-20: the frame is at $placed, the start before's was at $moved"
stop_display

# On the smaller screen the frame, which no longer fits where it was, moves
# in only as far as it must, and a second start finds it there again.
set_value "$key" WndLeft 400
set_value "$key" WndTop 40
start_display 1024x768
read -r fx fy fw fh <<<"$first"
open_and_close
echo "1024x768 start: frame $placed, stored WndLeft $(stored WndLeft) WndTop $(stored WndTop)"
check_on_screen "$placed" 1024 768 "1024x768 start"
read -r px py pw ph <<<"$placed"
[ "$px $py" = "$((1024 - pw)) $fy" ] \
  || fail "1024x768 start: the frame is at $px,$py, not moved in from $fx,$fy to $((1024 - pw)),$fy"
smaller="$placed"
open_and_close
echo "1024x768 second start: frame $placed"
[ "$placed" = "$smaller" ] || fail "1024x768 second start: the frame is at $placed, the first start's was at $smaller"
stop_display

[ "$failures" -eq 0 ] || { echo "window-placement: $failures failures" >&2; exit 1; }
echo "window-placement: the window opened where it was closed every time"
