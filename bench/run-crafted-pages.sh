#!/usr/bin/env bash
# What hostile TIFF files cost the running print service, among real pages
# (a benchmark, never a test). The service prints a hot folder on a private
# CUPS queue whose backend stores every job as a file; the files of
# make-bench-tiffs are dropped in one at a time, real ones and crafted ones
# in turn. For each: where it went (printed, or the error folder), the time
# from its drop until it left the hot folder, the service's CPU meanwhile,
# and the service's peak memory while it was handled (VmHWM, reset through
# /proc/PID/clear_refs before each file). The PDFs each file printed are kept
# in OUT_DIR, to compare the pages of two builds.
#
#   bench/run-crafted-pages.sh BUILD_DIR PAGES_DIR OUT_DIR
#
# BUILD_DIR is a Release build tree holding Quorvex, quorvex-reg, quorvex-db
# and quorvex-sc; PAGES_DIR holds what make-bench-tiffs wrote. Needs root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: run-crafted-pages.sh BUILD_DIR PAGES_DIR OUT_DIR}" && pwd)"
pages="$(cd "${2:?usage: run-crafted-pages.sh BUILD_DIR PAGES_DIR OUT_DIR}" && pwd)"
keep="${3:?usage: run-crafted-pages.sh BUILD_DIR PAGES_DIR OUT_DIR}"
die() { echo "run-crafted-pages: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (a private cupsd, /proc/PID/clear_refs)"
mkdir -p "$keep"
keep="$(cd "$keep" && pwd)"

work="${QUORVEX_BENCH_DIR:-$(mktemp -d /tmp/quorvex-crafted-XXXXXX)}"
. "$root/bench/bench-service.sh"

order=(fax-fine crafted-grey-23170 fax-superfine crafted-rgb-13000 fax-a3-wide crafted-1bit-200000x20000
       scan-a3-600dpi-colour crafted-grey-20-pages fax-a3-400dpi fax-normal fax-landscape)
for name in "${order[@]}"; do [ -f "$pages/$name.tif" ] || die "$pages/$name.tif is missing (make-bench-tiffs)"; done

start_cupsd
make_job_folders
mkdir -p "$work/stage"
start_service
sleep 2  # the first, empty runs

printf '%-28s %-8s %8s %10s %10s %8s %6s\n' file "went to" bytes "wall ms" "CPU ms" "peak MB" pdfs
shopt -s nullglob
for name in "${order[@]}"; do
  file="$name.tif"
  cp "$pages/$file" "$work/stage/$file"
  kill -0 "$pid" || die "the service died"
  echo 5 > "/proc/$pid/clear_refs"
  cpu0="$(cpu_ticks "$pid")"
  t0="$(now_ns)"
  mv "$work/stage/$file" "$work/in/$file"
  waited=0
  while [ -e "$work/in/$file" ]; do
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -lt 60000 ] || die "$file stayed in the hot folder for 10 minutes"
  done
  t1="$(now_ns)"
  cpu1="$(cpu_ticks "$pid")"
  peak_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")"
  where=printed
  [ -n "$(find "$work/errors" -name "*$file" -print -quit)" ] && where=errors
  sleep 0.5  # the last page's job reaches the backend's folder
  stored=("$out"/*.pdf)
  [ "${#stored[@]}" -eq 0 ] || mapfile -t stored < <(ls -1tr -- "${stored[@]}")
  n=0
  for pdf in "${stored[@]}"; do
    n=$((n + 1))
    mv -- "$pdf" "$keep/$name-$n.pdf"
  done
  printf '%-28s %-8s %8s %10s %10s %8s %6s\n' "$name" "$where" "$(stat -c %s "$pages/$file")" "$(ms $((t1 - t0)))" \
    "$(awk -v t=$((cpu1 - cpu0)) -v hz="$ticks_per_s" 'BEGIN { printf "%.0f", t * 1000 / hz }')" \
    "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$n"
done
kill -0 "$pid" && echo "the service lives (pid $pid)"
stop_service
echo "(work folder: $work)"
