#!/usr/bin/env bash
# What hostile TIFF files cost the running print service, among real pages
# (a benchmark, never a test). The service prints a hot folder on a private
# CUPS queue whose backend stores every job as a file; the files of
# make-bench-tiffs are dropped in one at a time, real ones and crafted ones
# in turn. For each: where it went (printed, or the error folder), the time
# from its drop until it left the hot folder, the service's CPU meanwhile,
# and the service's peak memory while it was handled (VmHWM, reset through
# /proc/PID/clear_refs before each file). The PDFs each file printed are kept
# in OUT_DIR, to compare the pages of two builds. Then pairs of files are
# dropped at the same moment into the hot folders of two print jobs: the
# time until both left, and the service's CPU and peak memory for the pair.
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
       scan-a3-600dpi-colour crafted-grey-20-pages fax-a3-400dpi fax-normal fax-landscape
       crafted-tiles-1bit-16000x16 scan-a4-600dpi-cmyk-one-strip crafted-tile-grey-9mpx-one-16384-tile
       scan-a4-600dpi-grey16-one-strip crafted-samples-8000 scan-a4-600dpi-grey-alpha-one-strip
       crafted-samples-65535-sparse scan-a3-300dpi-palette-one-strip crafted-sparse-256mib-strips
       scan-a4-300dpi-ycbcr-jpeg-one-strip crafted-million-pages crafted-looped-chain)
pairs=("crafted-tiles-1bit-16000x16 crafted-tiles-1bit-16000x16"
       "crafted-sparse-256mib-strips crafted-sparse-256mib-strips"
       "crafted-samples-65535-sparse crafted-tile-grey-9mpx-one-16384-tile"
       "scan-a4-600dpi-cmyk-one-strip scan-a3-600dpi-colour"
       "scan-a4-600dpi-cmyk-one-strip scan-a4-600dpi-cmyk-one-strip")
for name in "${order[@]}"; do [ -f "$pages/$name.tif" ] || die "$pages/$name.tif is missing (make-bench-tiffs)"; done

start_cupsd
make_job_folders
mkdir -p "$work/stage"
start_service 2
sleep 2  # the first, empty runs

# Where a file dropped as NAME went: printed, or the error folder.
went_to() { if [ -n "$(find "$work/errors" -name "*$1" -print -quit)" ]; then echo errors; else echo printed; fi; }

# Moves the staged files (stage-name:hot-folder pairs) into the hot folders
# at once and waits until all have left; sets wall_ms, cpu_ms and peak_mb.
drop_and_measure() {
  kill -0 "$pid" || die "the service died"
  echo 5 > "/proc/$pid/clear_refs"
  local cpu0 t0 t1 cpu1 peak_kb waited=0 drop
  cpu0="$(cpu_ticks "$pid")"
  t0="$(now_ns)"
  for drop in "$@"; do mv "$work/stage/${drop%%:*}" "${drop#*:}/${drop%%:*}"; done
  for drop in "$@"; do
    while [ -e "${drop#*:}/${drop%%:*}" ]; do
      sleep 0.01
      waited=$((waited + 1))
      [ "$waited" -lt 60000 ] || die "${drop%%:*} stayed in the hot folder for 10 minutes"
    done
  done
  t1="$(now_ns)"
  cpu1="$(cpu_ticks "$pid")"
  peak_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")"
  wall_ms="$(ms $((t1 - t0)))"
  cpu_ms="$(awk -v t=$((cpu1 - cpu0)) -v hz="$ticks_per_s" 'BEGIN { printf "%.0f", t * 1000 / hz }')"
  peak_mb="$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
}

printf '%-40s %-8s %10s %10s %10s %8s %6s\n' file "went to" bytes "wall ms" "CPU ms" "peak MB" pdfs
shopt -s nullglob
for name in "${order[@]}"; do
  file="$name.tif"
  cp "$pages/$file" "$work/stage/$file"
  drop_and_measure "$file:$work/in"
  where="$(went_to "$file")"
  sleep 0.5  # the last page's job reaches the backend's folder
  stored=("$out"/*.pdf)
  [ "${#stored[@]}" -eq 0 ] || mapfile -t stored < <(ls -1tr -- "${stored[@]}")
  n=0
  for pdf in "${stored[@]}"; do
    n=$((n + 1))
    mv -- "$pdf" "$keep/$name-$n.pdf"
  done
  printf '%-40s %-8s %10s %10s %10s %8s %6s\n' "$name" "$where" "$(stat -c %s "$pages/$file")" "$wall_ms" "$cpu_ms" \
    "$peak_mb" "$n"
done
echo
echo "== two files at once, one in each job's hot folder"
printf '%-64s %-16s %10s %10s %8s\n' "files" "went to" "wall ms" "CPU ms" "peak MB"
for pair in "${pairs[@]}"; do
  read -r first second <<<"$pair"
  cp "$pages/$first.tif" "$work/stage/a-$first.tif"
  cp "$pages/$second.tif" "$work/stage/b-$second.tif"
  drop_and_measure "a-$first.tif:$work/in" "b-$second.tif:$work/in2"
  printf '%-64s %-16s %10s %10s %8s\n' "$first + $second" "$(went_to "a-$first.tif")+$(went_to "b-$second.tif")" \
    "$wall_ms" "$cpu_ms" "$peak_mb"
  sleep 0.5
  rm -f "$out"/*.pdf
done
kill -0 "$pid" && echo "the service lives (pid $pid)"
stop_service
echo "(work folder: $work)"
