#!/usr/bin/env bash
# The received-message query window ("Sorgula - Grafik") at 10k, 100k and 1M
# received messages: bench_querywindow (time, peak memory, the longest stretch
# without an event-loop turn, the bare SQL of its reads) beside the Python peer
# automation/query_window.py doing the same reads.
#   bench/query-window.sh BUILD_DIR [FOLDERS_DIR]
# The data folders (FOLDERS_DIR/m<N>, default /tmp/query-window: demo data, 1,000
# contacts, N received messages) are made once and kept.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/compare-common.sh"
build="$(cd "${1:?build dir}" && pwd)"
bench="$(bench_program bench_querywindow "$build")"
folders="${2:-/tmp/query-window}"
for n in 10000 100000 1000000; do
  big_folder 1000 "$folders/m$n" "$build"
  QT_QPA_PLATFORM=offscreen "$bench" --folder "$folders/m$n" --messages "$n"
  /usr/bin/python3 "$here/automation/query_window.py" "$folders/m$n/data.mdb"
done
