#!/usr/bin/env bash
# A delivery report's fetch as the user waits for it, at 10k, 100k and 1M
# numbers: "Rapor Görüntüle" over the simulator with as many contacts (time,
# peak memory, the longest stretch without an event-loop turn), beside the Python
# peer reports/count_statuses.py reading and counting the same reply once.
#   bench/report-fetch.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/compare-common.sh"
bench="$(bench_program bench_reports "$(cd "${1:?build dir}" && pwd)")"
work_dir
for n in 10000 100000 1000000; do
  QT_QPA_PLATFORM=offscreen "$bench" --fetch "$n" "$work/report.txt"
  echo -n "python peer: "; /usr/bin/python3 "$here/reports/count_statuses.py" "$work/report.txt" 1 | tr '\n' ' '; echo
done
