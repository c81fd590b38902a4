#!/bin/bash
# Builds a fuzz target with clang under ASan + UBSan and runs it:
#   tiff_load  the TIFF loader, from a seed corpus of small generated TIFF files
#   g4_check   the strict G4 decoder against libtiff's verdict on any strip
#   fuzz/run.sh [seconds] [target]   (default 300 and tiff_load; build folder:
#                                    $QUORVEX_FUZZ_BUILD or build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}
target=${2:-tiff_load}
case "$target" in
  tiff_load|g4_check) ;;
  *) echo "fuzz/run.sh: unknown target $target (tiff_load or g4_check)" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUORVEX_BUILD_FUZZ=ON -DQUORVEX_SANITIZE=address \
  -DQUORVEX_BUILD_PANEL=OFF -DQUORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target" fuzz_make_seeds -j"$(nproc)"

corpus=$build/fuzz-corpus-$target
seeds=$build/fuzz-seeds
mkdir -p "$corpus" "$seeds"
inputs=("$corpus")
if [ "$target" = tiff_load ]; then
  "$build/fuzz/fuzz_make_seeds" "$seeds"
  inputs+=("$seeds")
fi
cd "$build"
"$build/fuzz/fuzz_$target" "${inputs[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1
