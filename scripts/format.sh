#!/usr/bin/env bash
# Applies .clang-format to every C++ file git tracks.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; names each file that differs
#                              and exits 1 if there is one
set -euo pipefail
cd "$(dirname "$0")/.."

check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

if ! command -v clang-format > /dev/null 2>&1; then
  echo "format: clang-format is missing; scripts/install-deps.sh installs it" >&2
  exit 2
fi

files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ "$check" = no ]; then
  for file in "${files[@]}"; do
    clang-format -i --style=file -- "$file"
  done
  exit 0
fi

differ=0
for file in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror -- "$file" > /dev/null 2>&1; then
    echo "$file"
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "format: the files above differ from .clang-format; scripts/format.sh rewrites them" >&2
fi
exit "$differ"
