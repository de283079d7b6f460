#!/usr/bin/env bash
# Writes a 100,000-row x 23-column workbook with our export, reads it back with
# our reader and with openpyxl (read-only mode), and prints the speed ratio.
#   bench/spreadsheet/compare.sh [build-dir] [rows]
# The build dir must be configured with -DTEXTORIA_BUILD_BENCH=ON.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
rows="${2:-100000}"
bench="$build/bin/bench_spreadsheet"
[ -x "$bench" ] || bench="$build/bench/spreadsheet/bench_spreadsheet"
python=/usr/bin/python3 # Debian's interpreter, which has python3-openpyxl
[ -x "$bench" ] || { echo "no $bench: configure with -DTEXTORIA_BUILD_BENCH=ON and build" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/bench.xlsx"

"$bench" --write "$file" --rows "$rows"
ours="$("$bench" --read "$file")"
echo "$ours" | grep -v '^read seconds:'
theirs="$("$python" "$here/openpyxl_read.py" "$file")"
echo "$theirs" | grep -v '^read seconds:'

ours_s="$(echo "$ours" | awk '/^read seconds:/ {print $3}')"
theirs_s="$(echo "$theirs" | awk '/^read seconds:/ {print $3}')"
awk -v a="$theirs_s" -v b="$ours_s" 'BEGIN { printf "ratio: openpyxl %.3f s / ours %.3f s = %.1fx (goal: at least 10x)\n", a, b, a / b }'
