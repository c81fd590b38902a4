# Shared by the benchmark scripts (sourced, never run): a private CUPS
# daemon with a queue that stores every job as a file, and the print
# service under the service manager with one print job on a hot folder.
# Expects $root (the source tree), $build (a Release build tree) and $work
# (a fresh folder); sets $cups, $out (where the queue stores jobs) and $pid.

[ "$(type -t die)" = function ] || die() { echo "$(basename "$0"): $*" >&2; exit 1; }

service="$build/service/Quorvex"
reg="$build/platform/registry/quorvex-reg"
db="$build/platform/database/quorvex-db"
sc="$build/platform/svcmgr/quorvex-sc"
for program in "$service" "$reg" "$db" "$sc"; do
  [ -x "$program" ] || die "$program is missing: build it first"
done
command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || die "cupsd is missing (scripts/install-deps.sh)"

mkdir -p "$work"
chmod 0755 "$work"
cups="$work/cups"
export QUORVEX_REGISTRY="$work/registry/registry.db"
export QUORVEX_RUNDIR="$work/run"
export CUPS_SERVER="$cups/cups.sock"
export HOME="$work/home"
unset PRINTER LPDEST
mkdir -p "$HOME"

stop_all() {
  "$sc" stop QORTPrnSrv >/dev/null 2>&1 || true
  "$sc" delete QORTPrnSrv >/dev/null 2>&1 || true
  bash "$root/scripts/cupsd/cupsd.sh" stop "$cups" >/dev/null 2>&1 || true
}
trap stop_all EXIT

now_ns() { date +%s%N; }
# user + system CPU of a process, in clock ticks
cpu_ticks() {
  local line
  read -r line < "/proc/$1/stat"
  line="${line##*) }"
  local -a f=($line)
  echo $((f[11] + f[12]))
}
ticks_per_s="$(getconf CLK_TCK)"
mtime_ns() { stat -c '%.9Y' "$1" | tr -d .; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1e6 }'; }

start_cupsd() {  # -> $out
  bash "$root/scripts/cupsd/cupsd.sh" start "$cups" $$ >/dev/null
  out="$(bash "$root/scripts/cupsd/cupsd.sh" add-queue "$cups" Bench raw)"
}

wait_for_jobs() {  # folder count -> waits until count stored jobs are there
  local folder="$1" count="$2" waited=0
  shopt -s nullglob
  while :; do
    local -a stored=("$folder"/*.pdf)
    [ "${#stored[@]}" -ge "$count" ] && return 0
    sleep 0.002
    waited=$((waited + 1))
    [ "$waited" -lt 30000 ] || die "only ${#stored[@]} of $count jobs arrived in $folder"
  done
}

make_job_folders() { mkdir -p "$work"/{frontend,in,in2,printed,errors,logs}; }

# One print job printing $work/in on the queue Bench, unreadable files to
# $work/errors, running again as soon as a run ends (with JOBS=2 a second
# one, the same on $work/in2); then the service.
start_service() {  # [JOBS] -> $pid
  local jobs="${1:-1}"
  "$db" create "$work/frontend" >/dev/null
  local key='HKLM\SOFTWARE\QOR Zaze Dirirad Service3\url' pair
  "$reg" add "$key" /v FRONTEND_PATH /t REG_SZ /d "$work/frontend" >/dev/null
  "$reg" add "$key" /v MASTERLOGENABLED /t REG_SZ /d YES >/dev/null
  "$reg" add "$key" /v MASTERLOGFILE /t REG_SZ /d "$work/logs/master.log" >/dev/null
  "$reg" add "$key" /v MASTERERRORLOGENABLED /t REG_SZ /d YES >/dev/null
  "$reg" add "$key" /v MASTERERRORLOGFILE /t REG_SZ /d "$work/logs/master-error.log" >/dev/null
  local job suffix
  for job in $(seq 0 $((jobs - 1))); do
    suffix=""
    [ "$job" = 0 ] || suffix=$((job + 1))
    for pair in "NAME=Bench faxes$suffix" TYP=0 ACTIVE=YES INTERVALART=0 INTERVAL=0 RUNAT= MAINTENANCE=NO \
                "IMGDIR=$work/in$suffix" "PRINTEDDIR=$work/printed" ADDPREFIXTOFNAME=YES CREATESUBDIRS=YES \
                CREATEDAYSUBDIRS=YES RXRFILES=NO STOP_CORRUPTED_IMG=NO "CORRUPTED_IMGS_DIR=$work/errors" \
                SELPRINTER=Bench MAXSUBDIRS=0 LOGFILEACTIVE=YES "LOGFILE=$work/logs/print-job$suffix.log"; do
      "$reg" add "$key\\$job" /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" >/dev/null
    done
  done
  "$sc" create QORTPrnSrv binPath= "$service" DisplayName= "QOR Zaze Dirirad Service" >/dev/null
  "$sc" start QORTPrnSrv >/dev/null
  local pid_file="$QUORVEX_RUNDIR/qortprnsrv.pid"
  for _ in $(seq 1 500); do [ -s "$pid_file" ] && break; sleep 0.01; done
  pid="$(cat "$pid_file")"
}

stop_service() {
  "$sc" stop QORTPrnSrv >/dev/null
  "$sc" delete QORTPrnSrv >/dev/null
}
