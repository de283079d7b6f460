#!/usr/bin/env bash
# A 100,000-number delivery report (the simulated gateway's line form): ours from
# the bytes to the counts and page 1 with names, against a Python script that only
# decodes, splits and counts; both on one core. Then the whole button over the
# simulator (no goal).
#   bench/reports/compare.sh [build-dir]
# The build dir must be configured with -DTEXTORIA_BUILD_BENCH=ON.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../compare-common.sh"
bench="$(bench_program bench_reports "${1:-$here/../../build}")"
python=/usr/bin/python3 # Debian's interpreter
export QT_QPA_PLATFORM=offscreen

work_dir
file="$work/report.txt"
"$bench" --write "$file"
ours="$(taskset -c 0 "$bench" --read "$file")"
theirs="$(taskset -c 0 "$python" "$here/count_statuses.py" "$file")"
compare_reads "$ours" "$theirs"
awk -v a="$theirs_s" -v b="$ours_s" 'BEGIN { printf "ours %.4f s (goal: at most 0.5 s); ratio: python %.4f s / ours %.4f s = %.1fx (goal: at least 5x)\n", b, a, b, a / b }'
taskset -c 0 "$bench" --page 2>/dev/null
