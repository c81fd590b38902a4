#!/usr/bin/env bash
# A private cupsd for tests and demos: its own folders under BASE, one Unix
# socket, no network, no web interface, and a test backend that prints into
# folders and can be told to report printer conditions or to fail.
#
#   cupsd.sh start BASE [OWNER_PID]         start; prints the socket path. With
#                                           OWNER_PID the daemon ends when that
#                                           process does (a crashed test run
#                                           leaves no daemon behind)
#   cupsd.sh stop BASE                      stop (the folders stay)
#   cupsd.sh add-queue BASE NAME KIND [lpadmin options...]
#        KIND: pdf (PDF driver, output files are PDF), ps (PostScript driver)
#              or raw (the job's bytes unchanged); prints the output folder
#   cupsd.sh control BASE NAME [LINE...]    replace the queue's backend orders
#
# Clients reach the daemon with CUPS_SERVER=BASE/cups.sock.
#
# Backend orders (one per line in BASE/queues/NAME/control, read at every job):
#   state +media-empty-error | state -media-empty-error   set or clear a condition
#   message TEXT      the printer's state message
#   sleep SECONDS     wait before the job is handled
#   exit CODE         end the job with a backend code instead of storing it
#                     (1 failed, 3 hold, 4 stop printer, 5 cancel job, 6 retry)
#   job N ORDER       ORDER for the queue's Nth job only (counted from 1 in
#                     BASE/queues/NAME/out/.jobs), e.g. "job 2 exit 1"
# Without an exit order the job's document lands in BASE/queues/NAME/out as
# JOBID.pdf, JOBID.ps or JOBID.bin.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
backend_name=qvxtest
ready_timeout_s=15
stop_timeout_s=10

die() { echo "cupsd.sh: $*" >&2; exit 1; }

need_base() {
  [ -n "${1:-}" ] || die "missing BASE"
  case "$1" in /*) ;; *) die "BASE must be an absolute path" ;; esac
}

write_config() {
  local base="$1"
  cat > "$base/etc/cups-files.conf" <<CONF
ServerRoot $base/etc
RequestRoot $base/spool
TempDir $base/spool/tmp
CacheDir $base/cache
StateDir $base/state
ServerBin $base/serverbin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ErrorLog $base/log/error_log
AccessLog $base/log/access_log
PageLog $base/log/page_log
Printcap $base/state/printcap
User lp
Group lp
SystemGroup root
FileDevice Yes
CreateSelfSignedCerts no
PeerCred on
CONF
  cat > "$base/etc/cupsd.conf" <<CONF
Listen $base/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel info
MaxLogSize 0
ErrorPolicy stop-printer
JobRetryInterval 5
JobRetryLimit 2
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

make_server_bin() {
  local base="$1" sub target
  for sub in filter daemon cgi-bin notifier monitor driver; do
    [ -e "/usr/lib/cups/$sub" ] && ln -sfn "/usr/lib/cups/$sub" "$base/serverbin/$sub"
  done
  # backend/ must be a real root-owned folder: cupsd refuses backends it
  # cannot trust and then leaves the jobs waiting for ever.
  mkdir -p "$base/serverbin/backend"
  for target in /usr/lib/cups/backend/*; do
    [ -e "$target" ] && ln -sfn "$target" "$base/serverbin/backend/$(basename "$target")"
  done
  install -m 0755 "$here/qvxtest-backend" "$base/serverbin/backend/$backend_name"
}


client() {
  local base="$1"; shift
  env -u PRINTER -u LPDEST CUPS_SERVER="$base/cups.sock" HOME="$base/home" "$@"
}

is_running() {
  local base="$1" pid
  [ -f "$base/cupsd.pid" ] || return 1
  pid="$(cat "$base/cupsd.pid")"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

cmd_start() {
  local base="$1" owner="${2:-}"
  [ -z "$owner" ] || [[ "$owner" =~ ^[0-9]+$ ]] || die "OWNER_PID must be a process id"
  need_base "$base"
  [ "$(id -u)" = 0 ] || die "cupsd needs root (it runs its backends and filters as user lp)"
  command -v cupsd >/dev/null || command -v /usr/sbin/cupsd >/dev/null || die "cupsd is not installed"
  is_running "$base" && die "a cupsd already runs for $base"
  umask 022
  mkdir -p "$base"
  chmod 0755 "$base"
  mkdir -p "$base"/{etc/ppd,etc/ssl,spool/tmp,cache,state/certs,serverbin,log,home,queues}
  chmod 0755 "$base"/{etc,spool,cache,state,serverbin,log,home,queues}
  chown root:lp "$base/spool" "$base/spool/tmp" "$base/cache" "$base/etc/ppd"
  chmod 0770 "$base/spool/tmp"
  chmod 0710 "$base/spool"
  chmod 0775 "$base/cache"
  write_config "$base"
  make_server_bin "$base"
  rm -f "$base/cups.sock"
  local cupsd_bin
  cupsd_bin="$(command -v cupsd || echo /usr/sbin/cupsd)"
  # setsid: the daemon must not share the caller's process group, so a
  # terminal's Ctrl-C or a test runner's group kill does not orphan its jobs.
  setsid "$cupsd_bin" -f -c "$base/etc/cupsd.conf" -s "$base/etc/cups-files.conf" \
    </dev/null >"$base/log/cupsd.out" 2>&1 &
  echo $! > "$base/cupsd.pid"
  local waited=0
  # lpstat -r exits 0 either way; only its words tell.
  until [ -S "$base/cups.sock" ] && [ "$(client "$base" lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
    if ! is_running "$base"; then
      cat "$base/log/cupsd.out" "$base/log/error_log" >&2 2>/dev/null || true
      die "cupsd ended at start"
    fi
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge $((ready_timeout_s * 10)) ]; then
      cmd_stop "$base" || true
      die "cupsd did not answer within ${ready_timeout_s}s"
    fi
  done
  if [ -n "$owner" ]; then
    local cupsd_pid
    cupsd_pid="$(cat "$base/cupsd.pid")"
    ( while kill -0 "$owner" 2>/dev/null && kill -0 "$cupsd_pid" 2>/dev/null; do sleep 1; done
      kill -TERM "$cupsd_pid" 2>/dev/null || true ) </dev/null >/dev/null 2>&1 &
    disown
  fi
  echo "$base/cups.sock"
}

cmd_stop() {
  local base="$1" pid waited=0
  need_base "$base"
  is_running "$base" || { rm -f "$base/cupsd.pid"; return 0; }
  pid="$(cat "$base/cupsd.pid")"
  kill -TERM "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge $((stop_timeout_s * 10)) ]; then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
  done
  rm -f "$base/cupsd.pid"
}

valid_queue_name() {
  [[ "$1" =~ ^[A-Za-z0-9_.-]{1,127}$ ]] || die "unusable queue name '$1'"
}

cmd_add_queue() {
  local base="$1" name="$2" kind="$3"; shift 3
  need_base "$base"
  valid_queue_name "$name"
  local dir="$base/queues/$name"
  mkdir -p "$dir/out"
  chmod 0755 "$dir"
  chown lp:lp "$dir/out"
  chmod 0775 "$dir/out"
  : > "$dir/control"
  chmod 0644 "$dir/control"
  local model
  local -a size=()
  case "$kind" in
    pdf) model="lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"; size=(-o PageSize=A4) ;;
    ps) model="drv:///sample.drv/generic.ppd"; size=(-o PageSize=A4) ;;
    raw) model="raw" ;;
    *) die "unknown queue kind '$kind' (pdf, ps or raw)" ;;
  esac
  client "$base" lpadmin -p "$name" -E -v "$backend_name:$dir" -m "$model" "${size[@]}" "$@" \
    || die "lpadmin could not create $name"
  echo "$dir/out"
}

cmd_control() {
  local base="$1" name="$2"; shift 2
  need_base "$base"
  valid_queue_name "$name"
  local file="$base/queues/$name/control"
  [ -d "$(dirname "$file")" ] || die "no queue $name under $base"
  : > "$file.new"
  local line
  for line in "$@"; do printf '%s\n' "$line" >> "$file.new"; done
  chmod 0644 "$file.new"
  mv -f "$file.new" "$file"
}

case "${1:-}" in
  start) cmd_start "${2:-}" "${3:-}" ;;
  stop) cmd_stop "${2:-}" ;;
  add-queue) [ $# -ge 4 ] || die "usage: add-queue BASE NAME KIND [lpadmin options...]"; shift; cmd_add_queue "$@" ;;
  control) [ $# -ge 3 ] || die "usage: control BASE NAME [LINE...]"; shift; cmd_control "$@" ;;
  *) echo "usage: $0 start|stop|add-queue|control BASE ..." >&2; exit 2 ;;
esac
