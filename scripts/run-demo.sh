#!/usr/bin/env bash
# The demo: installs what is needed, builds, starts a private CUPS daemon
# with a printer that prints into PDF files, sets up a hive, a job database
# and a hot folder of generated fax TIFF files, and runs the print service
# under the service manager for a while. With a display, the control panel
# opens on the demo's start folder meanwhile and the demo ends when it is
# closed. Everything lives under /tmp/quorvex-demo (QUORVEX_DEMO to choose
# another folder) and stays there to be looked at; the next run starts afresh.
set -euo pipefail

# The private cupsd runs its backends as user lp, which needs root: as
# another user the demo starts itself again through sudo, when there is one.
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null 2>&1; then
    echo "run-demo: run as root (sudo is not installed)" >&2
    exit 1
  fi
  exec sudo --preserve-env=QUORVEX_DEMO,QUORVEX_DEMO_SECONDS bash "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

demo="${QUORVEX_DEMO:-/tmp/quorvex-demo}"
seconds="${QUORVEX_DEMO_SECONDS:-20}"

bash scripts/install-deps.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/normal -j "$(nproc)" --target Quorvex QuorvexPanel quorvex-reg quorvex-db quorvex-sc make-test-tiff
bin="$root/build/normal"
reg="$bin/platform/registry/quorvex-reg"
db="$bin/platform/database/quorvex-db"
sc="$bin/platform/svcmgr/quorvex-sc"
mktiff="$(find "$bin/tests" -name make-test-tiff -type f | head -n 1)"

# Start afresh.
if [ -d "$demo" ]; then
  QUORVEX_RUNDIR="$demo/run" QUORVEX_REGISTRY="$demo/registry/registry.db" "$sc" stop QORTPrnSrv >/dev/null 2>&1 || true
  bash scripts/cupsd/cupsd.sh stop "$demo/cups" >/dev/null 2>&1 || true
  rm -rf "$demo"
fi
mkdir -p "$demo"/{frontend,in,printed,errors,logs,archive-in,archive}
chmod 0755 "$demo"

export QUORVEX_REGISTRY="$demo/registry/registry.db"
export QUORVEX_RUNDIR="$demo/run"
export CUPS_SERVER="$demo/cups/cups.sock"
unset PRINTER LPDEST

echo "== private CUPS daemon with the printer QuorvexDemo (prints into PDF files)"
bash scripts/cupsd/cupsd.sh start "$demo/cups"
out="$(bash scripts/cupsd/cupsd.sh add-queue "$demo/cups" QuorvexDemo pdf -o PageSize=A4)"

echo "== the start folder $demo/frontend: the service program and the job database"
cp "$bin/service/Quorvex" "$demo/frontend/Quorvex"
"$db" create "$demo/frontend"
key='HKLM\SOFTWARE\QOR Zaze Dirirad Service3\url'
set_root() { "$reg" add "$key" /v "$1" /t REG_SZ /d "$2" >/dev/null; }
set_job() { "$reg" add "$key\\$1" /v "$2" /t REG_SZ /d "$3" >/dev/null; }
set_root FRONTEND_PATH "$demo/frontend"
set_root MASTERLOGENABLED YES
set_root MASTERLOGFILE "$demo/logs/master.log"
set_root MASTERERRORLOGENABLED YES
set_root MASTERERRORLOGFILE "$demo/logs/master-error.log"
set_root ABORT_PR_ATTR 0
set_root ABORT_PR_STATUS 1048594
set_root ABORT_JOB_STATUS 1090
set_root STOP_PR_ATTR 1024
set_root STOP_PR_STATUS 5509202
set_root STOP_JOB_STATUS 1122
# Job 0: prints the hot folder on QuorvexDemo, files into day folders.
for pair in "NAME=Incoming faxes" TYP=0 ACTIVE=YES INTERVALART=0 INTERVAL=0 RUNAT= MAINTENANCE=NO \
            "IMGDIR=$demo/in" "PRINTEDDIR=$demo/printed" ADDPREFIXTOFNAME=YES CREATESUBDIRS=YES \
            CREATEDAYSUBDIRS=YES RXRFILES=NO STOP_CORRUPTED_IMG=NO "CORRUPTED_IMGS_DIR=$demo/errors" \
            SELPRINTER=QuorvexDemo MAXSUBDIRS=0 LOGFILEACTIVE=YES "LOGFILE=$demo/logs/print-job.log"; do
  set_job 0 "${pair%%=*}" "${pair#*=}"
done
# Job 1: moves every file of a second folder into day folders.
for pair in "NAME=Archive" TYP=1 ACTIVE=YES INTERVALART=0 INTERVAL=0 RUNAT= MAINTENANCE=NO \
            "IMGDIR=$demo/archive-in" "PRINTEDDIR=$demo/archive" ADDPREFIXTOFNAME=YES CREATESUBDIRS=YES \
            CREATEDAYSUBDIRS=YES "FILEFILTER=ALL Files (*.*)" LOGFILEACTIVE=YES "LOGFILE=$demo/logs/move-job.log"; do
  set_job 1 "${pair%%=*}" "${pair#*=}"
done

echo "== hot folders"
"$mktiff" fax-g4 "$demo/in/fax-0001.tif" 2
"$mktiff" fax-g4-normal "$demo/in/fax-0002.tif" 1
"$mktiff" fax-g4 "$demo/archive-in/old-fax.tif" 1
echo "report" > "$demo/archive-in/notes.txt"

"$sc" create QORTPrnSrv binPath= "$demo/frontend/Quorvex" DisplayName= "QOR Zaze Dirirad Service"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== the service QORTPrnSrv, with the control panel on $demo/frontend: close the panel to end the demo"
  "$sc" start QORTPrnSrv
  (cd "$demo/frontend" && "$bin/panel/QuorvexPanel") || echo "the control panel could not be shown"
else
  echo "== the service QORTPrnSrv, for ${seconds}s"
  echo "   (no display for the control panel: bash scripts/panel-screenshot.sh OUTDIR saves pictures of it)"
  "$sc" start QORTPrnSrv
  sleep "$seconds"
fi
"$sc" stop QORTPrnSrv
"$sc" delete QORTPrnSrv
bash scripts/cupsd/cupsd.sh stop "$demo/cups"

echo
echo "== master log ($demo/logs/master.log)"
cat "$demo/logs/master.log"
for log in print-job move-job; do
  if [ -f "$demo/logs/$log.log" ]; then
    echo "== $log log"
    cat "$demo/logs/$log.log"
  fi
done
echo "== files"
find "$demo/in" "$demo/printed" "$demo/errors" "$demo/archive-in" "$demo/archive" -type f | sort
echo "== printed pages (PDF files from the printer QuorvexDemo, in $out)"
ls -l "$out" 2>/dev/null || true
