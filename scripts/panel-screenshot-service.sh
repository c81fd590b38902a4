#!/usr/bin/env bash
# Pictures of the control panel with the real service program, saved into
# OUTDIR for a person to look at:
#   main-window-service-running.png  the service running: one move job in its
#                                    run (waiting for its destination folder),
#                                    one waiting for its next run
#   main-window-service-stopped.png  the same window after the service stopped
# Run by scripts/panel-screenshot.sh on its display (DISPLAY must be set);
# it prepares its own start folder, hive, run folder and registration.
#
# Usage: scripts/panel-screenshot-service.sh OUTDIR [BUILD_DIR]   (BUILD_DIR: build/normal)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: panel-screenshot-service.sh OUTDIR [BUILD_DIR]}"
bin="${2:-$root/build/normal}"
: "${DISPLAY:?panel-screenshot-service: no DISPLAY; run it through scripts/panel-screenshot.sh}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cmake --build "$bin" -j 4 --target QuorvexPanel Quorvex quorvex-reg quorvex-db quorvex-sc >"$out/build-service.log" 2>&1 \
  || { tail -n 40 "$out/build-service.log"; exit 1; }
work="$(mktemp -d /tmp/quorvex-panel-service-shot-XXXXXX)"
source "$root/scripts/panel-shot-lib.sh"
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true
  "$sc" stop QORTPrnSrv >/dev/null 2>&1 || true
  for _ in $(seq 50); do "$sc" delete QORTPrnSrv >/dev/null 2>&1 && break; sleep 0.2; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the start folder: the service program, dest.ABS and two move jobs
# The first job's destination folder comes later, so its first run waits.
mkdir -p "$work"/{in,archive-in,archive}
make_installation
set_job 0 "NAME=Scanner inbox" TYP=1 ACTIVE=YES INTERVAL=0 INTERVALART=0 "IMGDIR=$work/in" \
  "PRINTEDDIR=$work/moved" "FILEFILTER=ALL Files (*.*)" LOGFILEACTIVE=YES "LOGFILE=$work/logs/scanner.log" \
  "CREATED=12.12.2026 08:00" "LASTCHANGE=12.12.2026 08:00"
set_job 1 "NAME=Fax archive" TYP=1 ACTIVE=YES INTERVAL=1 INTERVALART=1 "IMGDIR=$work/archive-in" \
  "PRINTEDDIR=$work/archive" "FILEFILTER=ALL Files (*.*)" "CREATED=12.12.2026 08:00" "LASTCHANGE=12.12.2026 08:00"
for i in $(seq 100); do : > "$work/in/scan$i.pdf"; done
"$sc" create QORTPrnSrv binPath= "$start/Quorvex" DisplayName= "QOR Zaze Dirirad Service" >/dev/null
"$sc" start QORTPrnSrv >/dev/null

# ---- the panel, started in its start folder
open_panel || { echo "panel-screenshot-service: no panel window" >&2; exit 1; }
sleep 2
shot "$out/main-window-service-running.png"
mkdir "$work/moved"
sleep 4  # the waiting run finds its folder and moves the files

"$sc" stop QORTPrnSrv >/dev/null
for _ in $(seq 100); do
  "$sc" query QORTPrnSrv 2>/dev/null | grep -q STOPPED && break
  sleep 0.2
done
sleep 1.5  # the ticks that show the stopped service
shot "$out/main-window-service-stopped.png"
identify "$out/main-window-service-running.png" "$out/main-window-service-stopped.png"
