#!/usr/bin/env bash
# Fails when a tracked or new C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2> "$report" || true
if [ -s "$report" ]; then
  echo "check-format: these files differ from clang-format (run clang-format -i on them):" >&2
  grep -oE '^[^:]+\.(cpp|h):' "$report" | tr -d : | sort -u | sed 's/^/  /' >&2
  exit 1
fi
echo "check-format: every C++ file is formatted"
