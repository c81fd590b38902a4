#!/usr/bin/env bash
# Shows the real control panel under Xvfb (a 1366 x 768 screen) on a
# prepared start folder, at its default size, and
# saves pictures of it into OUTDIR, for a person to look at:
#   main-window.png       the window with a job selected
#   main-window-menu.png  the same with the "Jobs" menu open
#   about.png             the about box
#   dialog-*.png          each job settings, printer-conditions and viewer dialog
# and, through scripts/panel-screenshot-service.sh, the window with the real
# service running a job and after it stopped, and, through
# scripts/panel-screenshot-walk.sh, the window during an administrator's day
# with a print job on a private CUPS printer (main-window-walk-*.png).
# The start folder holds a hive with two print jobs and two move jobs (one
# active), the service registered, source folders with files, and a dest.ABS
# with one state row per run state the grid shows.
#
# Usage: scripts/panel-screenshot.sh OUTDIR [BUILD_DIR]   (BUILD_DIR: build/normal)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: panel-screenshot.sh OUTDIR [BUILD_DIR]}"
bin="${2:-$root/build/normal}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { bash "$root/scripts/install-deps.sh"; break; }
done
if [ ! -f "$bin/build.ninja" ] && [ ! -f "$bin/Makefile" ]; then
  cmake -S "$root" -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$bin" -j 4 --target QuorvexPanel quorvex-reg quorvex-db quorvex-sc >"$out/build.log" 2>&1 \
  || { tail -n 40 "$out/build.log"; exit 1; }
panel="$bin/panel/QuorvexPanel"
reg="$bin/platform/registry/quorvex-reg"
db="$bin/platform/database/quorvex-db"
sc="$bin/platform/svcmgr/quorvex-sc"

work="$(mktemp -d /tmp/quorvex-panel-shot-XXXXXX)"
xvfb_pid=""
panel_pid=""
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the start folder
start="$work/panel"
mkdir -p "$start" "$work"/{in-fax,in-scan,in-move,in-archive,printed,errors,moved,logs}
export QUORVEX_REGISTRY="$work/registry/registry.db"
export QUORVEX_RUNDIR="$work/run"
key='HKLM\SOFTWARE\QOR Zaze Dirirad Service3\url'
set_root() { "$reg" add "$key" /v "$1" /t REG_SZ /d "$2" >/dev/null; }
set_job() {
  local job="$1"; shift
  for pair in "$@"; do "$reg" add "$key\\$job" /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" >/dev/null; done
}
"$db" create "$start" >/dev/null
set_root MASTERLOGENABLED YES
set_root MASTERLOGFILE "$work/logs/master.log"
set_root MASTERERRORLOGENABLED NO
set_root MASTERERRORLOGFILE "$work/logs/master-error.log"
set_root QORTS_VERS 1.0.3.4
set_job 0 "NAME=Incoming faxes" TYP=0 ACTIVE=YES INTERVAL=5 INTERVALART=0 "IMGDIR=$work/in-fax" \
  "PRINTEDDIR=$work/printed" "CORRUPTED_IMGS_DIR=$work/errors" SELPRINTER=Fax-Out CREATESUBDIRS=YES \
  MAXSUBDIRS=500 "SUBDIRSFORMAT=%DATE%" ADDPREFIXTOFNAME=YES LOGFILEACTIVE=YES "LOGFILE=$work/logs/faxes.log" \
  "CREATED=31.12.2008 23:59" "LASTCHANGE=02.03.2009 08:15" RXRFILES=YES MAINTENANCE=YES \
  MAINTENANCE_FROM=22:00:00 MAINTENANCE_TO=23:00:00
set_job 1 "NAME=Archive scans" TYP=1 ACTIVE=NO INTERVAL=2 INTERVALART=1 "IMGDIR=$work/in-move" \
  "PRINTEDDIR=$work/moved" ADDPREFIXTOFNAME=NO "CREATED=01.01.2009 00:00" "LASTCHANGE=01.01.2009 00:00"
set_job 2 "NAME=Job Nummer 4711 Faxeingang Buchhaltung" TYP=0 ACTIVE=NO RUNAT=06:30:00 "IMGDIR=$work/in-scan" "PRINTEDDIR=$work/printed" \
  SELPRINTER=Office STOP_CORRUPTED_IMG=NO "CREATED=15.06.2010 12:30" "LASTCHANGE=15.06.2010 12:30"
set_job 3 "NAME=Old archive" TYP=1 ACTIVE=NO INTERVAL=1 INTERVALART=1 "IMGDIR=$work/in-archive" \
  "PRINTEDDIR=$work/moved" "CREATED=05.05.2011 09:00" "LASTCHANGE=06.05.2011 10:00"
for i in 1 2 3 4 5 6 7; do : > "$work/in-fax/fax$i.tif"; done
for i in 1 2; do : > "$work/in-scan/scan$i.tif"; done
: > "$work/in-move/report.pdf"
"$sc" create QORTPrnSrv binPath= "$start/Quorvex" DisplayName= "QOR Zaze Dirirad Service" >/dev/null
# One state row per run state: running, idle, failed with an error, warning
# (the table, its columns in order and the run states: shared/JobStateRow.h).
sqlite3 "$start/dest.ABS" <<'SQL'
INSERT INTO JobDatas VALUES ('0','YES','Incoming faxes','STARTED','','', '20090302 08:00:00','20090302 08:05:00');
INSERT INTO JobDatas VALUES ('1','NO','Archive scans','ENDED','','', '20090301 10:00:00','');
INSERT INTO JobDatas VALUES ('2','NO','Job Nummer 4711 Faxeingang Buchhaltung','FATALERROR','','CAN''T LOAD TIFF FILE', '20090301 06:30:00','');
INSERT INTO JobDatas VALUES ('3','NO','Old archive','FATALERROR','','', '20090301 09:00:00','');
SQL

# ---- the display
display=$(( 90 + $$ % 400 ))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
ready=""
for _ in $(seq 150); do
  if xdpyinfo >/dev/null 2>&1; then ready=yes; break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ready" ] || { cat "$work/xvfb.log"; echo "panel-screenshot: Xvfb did not start on $DISPLAY" >&2; exit 1; }

# ---- the panel, started in its start folder
(cd "$start" && QT_QPA_PLATFORM=xcb exec "$panel") >"$work/panel.log" 2>&1 &
panel_pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Quorvex Service Control Panel$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  kill -0 "$panel_pid" 2>/dev/null || { cat "$work/panel.log"; echo "panel-screenshot: the panel ended early" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/panel.log"; echo "panel-screenshot: no panel window" >&2; exit 1; }
sleep 1.5  # the counting threads' first counts

# Select the first job, so the inspector shows it.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $(( X + 150 )) $(( Y + 110 )) click 1
sleep 0.5
import -window "$window" "$out/main-window.png"

# The extra pictures click at places of the window's layout; a miss costs
# only that picture, never the main one.
extras() {
  # The "Jobs" menu, opened with a click on the menu bar.
  xdotool mousemove $(( X + 138 )) $(( Y + 8 )) click 1
  sleep 0.5
  xdotool mousemove $(( X + 200 )) $(( Y + 80 ))  # over "Add new Print Job"
  sleep 0.3
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/main-window-menu.png"
  xdotool key Escape
  sleep 0.3

  # The about box, from the "Help" menu's second entry.
  xdotool mousemove $(( X + 176 )) $(( Y + 8 )) click 1
  sleep 0.4
  xdotool mousemove $(( X + 200 )) $(( Y + 58 )) click 1
  local about=""
  for _ in $(seq 30); do
    about="$(xdotool search --name '^About$' 2>/dev/null | head -n 1 || true)"
    [ -n "$about" ] && break
    sleep 0.1
  done
  [ -n "$about" ] || { echo "panel-screenshot: the about box did not open" >&2; return 1; }
  sleep 0.3
  import -window "$about" "$out/about.png"
  xdotool key Escape || true
}
extras || echo "panel-screenshot: some extra pictures are missing" >&2

bash "$root/scripts/panel-screenshot-service.sh" "$out" "$bin" \
  || echo "panel-screenshot: the pictures with the service are missing" >&2
bash "$root/scripts/panel-screenshot-walk.sh" "$out" "$bin" \
  || echo "panel-screenshot: the pictures of the walk are missing" >&2

# The job settings, printer-conditions and log viewer dialogs, each on its own.
cmake --build "$bin" -j 4 --target quorvex-panel-dialog-shots >>"$out/build.log" 2>&1 \
  || { tail -n 40 "$out/build.log"; exit 1; }
# On a laptop's screen, where the print-job dialog's groups scroll.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/panel/screen-1366x768.json" \
  "$bin/panel/quorvex-panel-dialog-shots" "$out"

identify "$out"/*.png
