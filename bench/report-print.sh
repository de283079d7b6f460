#!/usr/bin/env bash
# "Yazıcıya Gönder" of a delivery report at 100k and 1M rows, into a PDF file and
# into a queue of a throwaway CUPS server (time, peak memory, the longest stretch
# without an event-loop turn), each beside the Python peer reports/print_peer.py
# doing the same names lookup and writing the pages as PostScript (handed to lp
# for the queue).
#   bench/report-print.sh BUILD_DIR [ROWS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/compare-common.sh"
bench="$(bench_program bench_reports "$(cd "${1:?build dir}" && pwd)")"
shift
sizes=("${@:-100000 1000000}")
export QT_QPA_PLATFORM=offscreen
for n in ${sizes[@]}; do
  "$bench" --print "$n" pdf "$here/reports/print_peer.py"
  "$here/../scripts/cups-test-server" "$bench" --print "$n" textoria-ok "$here/reports/print_peer.py"
done
