#!/bin/bash
# Builds the TIFF loading fuzz target with clang under ASan + UBSan and runs
# it from a seed corpus of small generated TIFF files.
#   fuzz/run.sh [seconds]        (default 300; build folder: $QUORVEX_FUZZ_BUILD or build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUORVEX_BUILD_FUZZ=ON -DQUORVEX_SANITIZE=address \
  -DQUORVEX_BUILD_PANEL=OFF -DQUORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_tiff_load fuzz_make_seeds -j"$(nproc)"

corpus=$build/fuzz-corpus
seeds=$build/fuzz-seeds
mkdir -p "$corpus" "$seeds"
"$build/fuzz/fuzz_make_seeds" "$seeds"
cd "$build"
"$build/fuzz/fuzz_tiff_load" "$corpus" "$seeds" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1
