#!/usr/bin/env bash
# Pictures of the control panel during an administrator's day with the real
# service program and a private CUPS printer, saved into OUTDIR:
#   main-window-walk-running.png     a print job in its run (its printed
#                                    folder is not there yet), a move job
#                                    with a warning about its last run, and
#                                    today's counters of the earlier runs
#   main-window-walk-statistics.png  the same window once the faxes are
#                                    printed: today's files, pages and moves
# The move job's warning is made as it comes about: a run fails on a scan
# whose name the destination already holds (the job keeps such files where
# they are), which switches the job off, and the next start of the service
# keeps the failure without its text.
# Run by scripts/panel-screenshot.sh on its display (DISPLAY must be set).
#
# Usage: scripts/panel-screenshot-walk.sh OUTDIR [BUILD_DIR]   (BUILD_DIR: build/normal)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: panel-screenshot-walk.sh OUTDIR [BUILD_DIR]}"
bin="$(cd "${2:-$root/build/normal}" && pwd)"
: "${DISPLAY:?panel-screenshot-walk: no DISPLAY; run it through scripts/panel-screenshot.sh}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cmake --build "$bin" -j 4 --target QuorvexPanel Quorvex quorvex-reg quorvex-db quorvex-sc make-test-tiff \
  >"$out/build-walk.log" 2>&1 || { tail -n 40 "$out/build-walk.log"; exit 1; }
mktiff="$(find "$bin/tests" -name make-test-tiff -type f | head -n 1)"

work="$(mktemp -d /tmp/quorvex-panel-walk-shot-XXXXXX)"
chmod 0755 "$work"  # the CUPS helpers run as another user and must reach the daemon's folder
source "$root/scripts/panel-shot-lib.sh"
cleanup() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null || true
  "$sc" stop QORTPrnSrv >/dev/null 2>&1 || true
  for _ in $(seq 50); do "$sc" delete QORTPrnSrv >/dev/null 2>&1 && break; sleep 0.2; done
  bash "$root/scripts/cupsd/cupsd.sh" stop "$work/cups" >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "panel-screenshot-walk: $*" >&2; for log in "$work"/logs/*.log; do [ -f "$log" ] && cat "$log"; done; exit 1; }
# Waits up to 60 s for a condition (a command line).
await() { for _ in $(seq 300); do eval "$1" && return 0; sleep 0.2; done; fail "waited in vain for: $1"; }
service_is() { "$sc" query QORTPrnSrv 2>/dev/null | grep -q "$1"; }
# The job-state row's table, columns and run states: shared/JobStateRow.h.
job_status() { sqlite3 "$start/dest.ABS" "SELECT SSTATUS FROM JobDatas WHERE SREGNAME='$1'"; }
files_in() { find "$1" -type f 2>/dev/null | wc -l; }

# ---- the installation: the service program, dest.ABS, a print job and a move job
mkdir -p "$work"/{in-fax,errors,in-scan,scanned}
export CUPS_SERVER="$work/cups/cups.sock"
unset PRINTER LPDEST
bash "$root/scripts/cupsd/cupsd.sh" start "$work/cups" >/dev/null
bash "$root/scripts/cupsd/cupsd.sh" add-queue "$work/cups" Fax-Printer pdf -o PageSize=A4 >/dev/null
make_installation
made="$(date +'%d.%m.%Y') 08:00"
set_job 0 "NAME=Incoming faxes" TYP=0 ACTIVE=YES INTERVAL=0 INTERVALART=0 "IMGDIR=$work/in-fax" \
  "PRINTEDDIR=$work/printed" "CORRUPTED_IMGS_DIR=$work/errors" SELPRINTER=Fax-Printer LOGFILEACTIVE=YES \
  "LOGFILE=$work/logs/faxes.log" "CREATED=$made" "LASTCHANGE=$made"
set_job 1 "NAME=Scanner inbox" TYP=1 ACTIVE=YES INTERVAL=0 INTERVALART=0 "IMGDIR=$work/in-scan" \
  "PRINTEDDIR=$work/scanned" "FILEFILTER=ALL Files (*.*)" ADDPREFIXTOFNAME=NO LOGFILEACTIVE=YES "LOGFILE=$work/logs/scanner.log" \
  "CREATED=$made" "LASTCHANGE=$made"
"$sc" create QORTPrnSrv binPath= "$start/Quorvex" DisplayName= "QOR Zaze Dirirad Service" >/dev/null

# ---- the morning: faxes printed and scans moved, one scan's name already taken
mkdir "$work/printed"
"$mktiff" fax-g4 "$work/in-fax/fax-0001.tif" 3
"$mktiff" fax-g4-normal "$work/in-fax/fax-0002.tif" 2
echo "cover" > "$work/in-fax/cover.txt"
for i in 1 2 3; do echo "scan" > "$work/in-scan/scan$i.pdf"; done
echo "scan" > "$work/in-scan/scan4.pdf"
echo "yesterday" > "$work/scanned/scan4.pdf"
"$sc" start QORTPrnSrv >/dev/null
await '[ "$(files_in "$work/printed")" = 3 ] && [ "$(job_status 1)" = FATALERROR ]'
"$sc" stop QORTPrnSrv >/dev/null
await 'service_is STOPPED'

# ---- later: new faxes while the printed folder is away, so the run waits for it
mv "$work/printed" "$work/printed-morning"
"$mktiff" fax-g4 "$work/in-fax/fax-0003.tif" 4
"$mktiff" fax-g4-normal "$work/in-fax/fax-0004.tif" 1
"$sc" start QORTPrnSrv >/dev/null
await '[ "$(job_status 0)" = STARTED ]'

open_panel || fail "no panel window"
sleep 2.5  # status ticks and the counting threads' first counts
shot "$out/main-window-walk-running.png"

mkdir "$work/printed"
await '[ "$(files_in "$work/printed")" = 2 ]'
sleep 2.5  # the run's end reaches today's counters and the window
shot "$out/main-window-walk-statistics.png"
identify "$out/main-window-walk-running.png" "$out/main-window-walk-statistics.png"
