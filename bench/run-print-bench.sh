#!/usr/bin/env bash
# The print path's cost, side by side in one run (a benchmark, never a test):
#
#  1. The print service (Quorvex, under the service manager) prints a 50-page
#     G4 fine fax on a private CUPS queue whose backend stores every job as a
#     file, against the loop an administrator would write: tiffsplit, then
#     tiff2pdf and lp for every page. For the service: wall and CPU per page
#     beyond its fixed pause of 100 ms after every page (within which it
#     reads the next page), measured between the first and the last page the
#     backend stored; its peak memory.
#  2. One page from TIFF file to PDF bytes, CPU and size, against tiff2pdf,
#     on a fine (204 x 196 dpi) and a normal (204 x 98 dpi) page made by
#     ImageMagick.
#
#   bench/run-print-bench.sh BUILD_DIR [PAGES]
#
# BUILD_DIR is a Release build tree holding Quorvex, quorvex-reg,
# quorvex-db, quorvex-sc and page-pdf-cost. Needs root (a private cupsd).
# Installs ImageMagick when it is missing. Works in a fresh folder under
# /tmp (QUORVEX_BENCH_DIR to choose it) and stops what it started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: run-print-bench.sh BUILD_DIR [PAGES]}" && pwd)"
pages="${2:-50}"
pause_ms=100

die() { echo "run-print-bench: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (a private cupsd)"
[[ "$pages" =~ ^[0-9]+$ ]] && [ "$pages" -ge 2 ] || die "PAGES must be at least 2"

cost="$build/bench/page-pdf-cost"
[ -x "$cost" ] || die "$cost is missing: build it first"
for tool in tiffsplit tiff2pdf lp cupsd; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || die "$tool is missing (scripts/install-deps.sh)"
done
# ImageMagick's own program: another "convert" may come first on PATH.
magick=/usr/bin/convert-im6.q16
if [ ! -x "$magick" ]; then
  echo "run-print-bench: installing ImageMagick"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends imagemagick >/dev/null
fi
[ -x "$magick" ] || die "ImageMagick ($magick) is missing"

work="${QUORVEX_BENCH_DIR:-$(mktemp -d /tmp/quorvex-bench-XXXXXX)}"
. "$root/bench/bench-service.sh"

echo "== pages made by ImageMagick"
mkdir -p "$work/pages"
text="$(for i in $(seq 1 40); do echo "Line $i: Received fax text, the quick brown fox jumps over the lazy dog 0123456789"; done)"
"$magick" -size 1728x2287 xc:white -font DejaVu-Sans -pointsize 30 -fill black -annotate +60+110 "$text" \
  -monochrome -compress Group4 -density 204x196 -units PixelsPerInch "$work/pages/fine.tif"
"$magick" -size 1728x2287 xc:white -font DejaVu-Sans -pointsize 30 -fill black -annotate +60+110 "$text" \
  -resize '1728x1143!' -monochrome -compress Group4 -density 204x98 -units PixelsPerInch "$work/pages/normal.tif"
"$magick" "$work/pages/fine.tif" -duplicate $((pages - 1)) -compress Group4 -density 204x196 -units PixelsPerInch \
  "$work/pages/fax.tif"

echo "== private cupsd, raw queue Bench (its backend stores each job as a file)"
start_cupsd

job_times() {  # folder -> first and last job's store time (ns)
  local -a stored
  mapfile -t stored < <(ls -1tr "$1"/*.pdf)
  echo "$(mtime_ns "${stored[0]}") $(mtime_ns "${stored[-1]}")"
}

echo "== the shell loop: tiffsplit, then tiff2pdf and lp per page"
loop_out="$work/loop"
mkdir -p "$loop_out"
start="$(now_ns)"
(
  cd "$loop_out"
  tiffsplit "$work/pages/fax.tif" page-
  for page in page-*.tif; do
    tiff2pdf -p A4 -F -o "$page.pdf" "$page"
    lp -d Bench -t "$page" "$page.pdf" >/dev/null
  done
)
loop_ns=$(( $(now_ns) - start ))
wait_for_jobs "$out" "$pages"
rm -f "$out"/*.pdf

echo "== the service"
make_job_folders
cp "$work/pages/fax.tif" "$work/in/fax.tif"
start_service
wait_for_jobs "$out" 1
first_cpu="$(cpu_ticks "$pid")"
wait_for_jobs "$out" "$pages"
last_cpu="$(cpu_ticks "$pid")"
peak_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")"
read -r first_ns last_ns < <(job_times "$out")
stop_service

intervals=$((pages - 1))
service_wall_ns=$(( (last_ns - first_ns) / intervals ))
beyond_ns=$(( service_wall_ns - pause_ms * 1000000 ))
service_cpu_ms="$(awk -v t=$((last_cpu - first_cpu)) -v hz="$ticks_per_s" -v n=$intervals 'BEGIN { printf "%.1f", t * 1000 / hz / n }')"
loop_page_ns=$(( loop_ns / pages ))

echo "== one page from file to PDF"
tiff2pdf_cpu() {  # file -> CPU ms of one tiff2pdf process (average of 20)
  local file="$1" i
  ( for i in $(seq 1 20); do tiff2pdf -p A4 -F -o "$file.tiff2pdf.pdf" "$file"; done; times ) | tail -n 1 |
    awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.2f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 1000 / 20 }'
}
"$cost" 300 "$work/pages/fine.tif" "$work/pages/normal.tif" > "$work/cost.txt"

echo
echo "== results ($pages-page G4 fine fax; pages made by ImageMagick)"
printf '%-46s %12s %12s\n' "per printed page" "Quorvex" "shell loop"
printf '%-46s %12s %12s\n' "wall, beyond the ${pause_ms} ms pause (ms)" "$(ms "$beyond_ns")" "$(ms "$loop_page_ns")"
printf '%-46s %12s %12s\n' "wall, whole page cycle (ms)" "$(ms "$service_wall_ns")" "$(ms "$loop_page_ns")"
printf '%-46s %12s %12s\n' "service CPU (ms)" "$service_cpu_ms" "-"
printf '%-46s %12s %12s\n' "service peak memory (MB)" "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "-"
printf '%-46s %12s\n' "wall beyond pause / shell loop" "$(awk -v a="$beyond_ns" -v b="$loop_page_ns" 'BEGIN { printf "%.2f", a / b }')"
echo
printf '%-30s %10s %10s %10s %10s %8s\n' "file to PDF, one page" "CPU ms" "bytes" "t2p CPU ms" "t2p bytes" "size x"
for kind in fine normal; do
  file="$work/pages/$kind.tif"
  read -r _ _ _ cpu _ bytes < <(grep "/$kind.tif " "$work/cost.txt")
  t2p_cpu="$(tiff2pdf_cpu "$file")"
  t2p_bytes="$(stat -c %s "$file.tiff2pdf.pdf")"
  printf '%-30s %10s %10s %10s %10s %8s\n' "$kind ($(tiffinfo "$file" 2>/dev/null | awk '/Resolution/ { print $2 "x" $3 }' | tr -d ,) dpi)" \
    "$cpu" "$bytes" "$t2p_cpu" "$t2p_bytes" "$(awk -v a="$bytes" -v b="$t2p_bytes" 'BEGIN { printf "%.2f", a / b }')"
done
echo
echo "(work folder: $work)"
