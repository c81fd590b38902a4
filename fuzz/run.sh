#!/bin/bash
# Builds the TIFF loader's fuzz target with clang under ASan + UBSan and runs
# it from a seed corpus of small generated TIFF files, together with the
# corpus kept in fuzz/corpus/tiff_load and whatever earlier runs found:
#   fuzz/run.sh [seconds] [libFuzzer options...]   (default 300; build
#                                    folder: $QUORVEX_FUZZ_BUILD or build-fuzz)
# for example `fuzz/run.sh 3600 -jobs=2 -workers=2`. With QUORVEX_FUZZ_LIBS
# naming the prefix build-instrumented-libs.sh filled, libtiff and zlib are
# that instrumented build, and their branches steer the fuzzer too (use a
# build folder of its own for it). New finds go into
# $build/fuzz-corpus-tiff_load; merge them into fuzz/corpus/tiff_load with
# -merge=1 to keep them. The memory limit is the one a service worker is
# held to; ASan keeps less freed memory aside than by default so that its
# own bookkeeping does not count against it. A page near the bounds takes
# up to two seconds in a Release build and ten to fifteen times that here
# (with libtiff and zlib instrumented too): the timeout is that bound, so a
# page that holds the worker longer is a find. Inputs
# go up to 1 MiB, enough for sparse or repetitive files to claim strips of
# hundreds of megabytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}
shift $(( $# > 0 ? 1 : 0 ))

instrumented=()
if [ -n "${QUORVEX_FUZZ_LIBS:-}" ]; then
  instrumented=(-DCMAKE_PREFIX_PATH="$QUORVEX_FUZZ_LIBS" -DQUORVEX_FUZZ_STATIC_TIFF=ON)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUORVEX_BUILD_FUZZ=ON -DQUORVEX_SANITIZE=address \
  -DQUORVEX_BUILD_PANEL=OFF -DQUORVEX_BUILD_BENCH=OFF "${instrumented[@]}" >/dev/null
cmake --build "$build" --target fuzz_tiff_load fuzz_make_seeds -j3

corpus=$build/fuzz-corpus-tiff_load
seeds=$build/fuzz-seeds
mkdir -p "$corpus" "$seeds"
"$build/fuzz/fuzz_make_seeds" "$seeds"
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
"$build/fuzz/fuzz_tiff_load" "$corpus" "$seeds" "$root/fuzz/corpus/tiff_load" -max_total_time="$seconds" \
  -max_len=1048576 -timeout=30 -rss_limit_mb=512 -print_final_stats=1 "$@"
