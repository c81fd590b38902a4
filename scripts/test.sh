#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test three times:
# a normal build, one under AddressSanitizer + UndefinedBehaviorSanitizer and
# one under ThreadSanitizer. Build trees go to build/<kind>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

jobs="$(nproc)"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(normal address thread)
mkdir -p build
status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    normal) sanitize="" ;;
    address|thread) sanitize="$kind" ;;
    *) echo "unknown build kind $kind"; exit 2 ;;
  esac
  dir="build/$kind"
  echo "=== $kind build ($dir)"
  cmake -S . -B "$dir" -DQUORVEX_SANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs"); then
    status=1
  fi
done
exit $status
