#!/usr/bin/env bash
# Installs what is needed, checks that every C++ file is laid out as
# .clang-format says, builds the whole tree as the README's Release build
# (no test run: it proves that build has no warning), then builds and runs
# every test three times: a normal build, one under AddressSanitizer +
# UndefinedBehaviorSanitizer and one under ThreadSanitizer. Every build treats
# warnings as errors. Build trees go to build/<kind>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

jobs="$(nproc)"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(release normal address thread)
mkdir -p build
status=0
failed_kinds=()
# A file laid out otherwise fails the command, but the builds still run.
echo "=== layout (scripts/format.sh --check)"
if ! bash scripts/format.sh --check; then
  echo "=== layout: the files above differ from .clang-format; scripts/format.sh rewrites them"
  status=1
fi
for kind in "${kinds[@]}"; do
  build_type=RelWithDebInfo
  case "$kind" in
    release) sanitize="" build_type=Release ;;
    normal) sanitize="" ;;
    address|thread) sanitize="$kind" ;;
    *) echo "unknown build kind $kind"; exit 2 ;;
  esac
  dir="build/$kind"
  echo "=== $kind build ($dir)"
  cmake -S . -B "$dir" -DQUORVEX_SANITIZE="$sanitize" -DQUORVEX_WERROR=ON -DCMAKE_BUILD_TYPE="$build_type" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  [ "$kind" = release ] && continue
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" 2>&1 | tee "$root/$dir.ctest.log"; exit "${PIPESTATUS[0]}"); then
    status=1
    failed_kinds+=("$kind")
  fi
done

# Only the end of a long run is sometimes kept: name every failure there again,
# with what each failed test printed.
for kind in "${failed_kinds[@]}"; do
  dir="build/$kind"
  echo "=== $kind build: failed tests"
  cat "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
  awk '/\*\*\*(Failed|Exception|Timeout)|\(Failed\)|\(Timeout\)|\(Subprocess/ { n = 80 } n > 0 { print; n-- }' "$dir.ctest.log" | tail -n 400 || true
done
[ $status -eq 0 ] && echo "=== all builds passed"
exit $status
