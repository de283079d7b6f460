#!/usr/bin/env bash
# Writes a 100,000-row x 23-column workbook with our export, reads it back with
# our reader and with openpyxl (read-only mode), and prints the speed ratio:
# rows as they are read against openpyxl's rows as they are read (our reading
# into whole tables is printed as well). Run it under `taskset -c 0` for the
# one-core figure (goal: at least 5x).
#   bench/spreadsheet/compare.sh [build-dir] [rows]
# The build dir must be configured with -DTEXTORIA_BUILD_BENCH=ON.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../compare-common.sh"
bench="$(bench_program bench_spreadsheet "${1:-$here/../../build}")"
rows="${2:-100000}"
python=/usr/bin/python3 # Debian's interpreter, which has python3-openpyxl

work_dir
file="$work/bench.xlsx"
"$bench" --write "$file" --rows "$rows"
ours="$("$bench" --read "$file")"
theirs="$("$python" "$here/openpyxl_read.py" "$file")"
compare_reads "$ours" "$theirs"
awk -v a="$theirs_s" -v b="$ours_s" 'BEGIN { printf "ratio: openpyxl %.3f s / ours %.3f s = %.1fx (goal: at least 10x)\n", a, b, a / b }'
