#!/bin/bash
# Builds zlib and libtiff from Debian's own sources with the fuzzer's
# coverage instrumentation and AddressSanitizer, so that the loader's fuzz
# target is steered by the branches libtiff takes, not only by ours:
#   fuzz/build-instrumented-libs.sh PREFIX
# installs static libraries and headers under PREFIX; run.sh uses them
# when QUORVEX_FUZZ_LIBS names that PREFIX. Needs clang and a deb-src entry
# for apt (apt-get source fetches the packages' sources, Debian's patches
# applied). JPEG stays the system's libjpeg, uninstrumented.
set -euo pipefail
prefix=$(mkdir -p "${1:?usage: build-instrumented-libs.sh PREFIX}" && cd "$1" && pwd)
sources=$prefix/src
mkdir -p "$sources"
cd "$sources"
apt-get source -qq tiff zlib >/dev/null || {
  echo "build-instrumented-libs: apt-get source failed (is a deb-src entry configured?)" >&2
  exit 1
}
export CC=clang
export CFLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=address,fuzzer-no-link"
jobs=${QUORVEX_FUZZ_BUILD_JOBS:-2}

zlib_dir=$(find . -maxdepth 1 -type d -name 'zlib-*' | head -1)
(cd "$zlib_dir" && ./configure --static --prefix="$prefix" >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)

tiff_dir=$(find . -maxdepth 1 -type d -name 'tiff-*' | head -1)
cmake -S "$tiff_dir" -B "$sources/tiff-build" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$CFLAGS" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -Dzlib=ON -Djpeg=ON \
  -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dcxx=OFF -Dtiff-tools=OFF \
  -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF >/dev/null
cmake --build "$sources/tiff-build" -j"$jobs" >/dev/null
cmake --install "$sources/tiff-build" >/dev/null
echo "build-instrumented-libs: libtiff and zlib in $prefix"
