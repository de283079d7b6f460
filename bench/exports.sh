#!/usr/bin/env bash
# The two big exports at 10k, 100k and 1M, each beside the Python peer writing
# the same workbook with a streaming writer (exports/export_peer.py):
# Telefon Defteri → "Excel'e Gönder" of every contact, and the delivery report
# of a package of as many numbers.
#   bench/exports.sh BUILD_DIR [FOLDERS_DIR]
# The data folders (FOLDERS_DIR/f<N>, default /tmp/big-folders) are made once and kept.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/compare-common.sh"
build="$(cd "${1:?build dir}" && pwd)"
exports="$(bench_program bench_exports "$build")"
folders="${2:-/tmp/big-folders}"
work_dir
for n in 10000 100000 1000000; do
  big_folder "$n" "$folders/f$n" "$build"
  echo "== phone book of $n contacts (and the demo's)"
  echo -n "textoria:    "; QT_QPA_PLATFORM=offscreen "$exports" --phonebook "$folders/f$n" "$work/kisiler.xlsx" | grep '^export:'
  /usr/bin/python3 "$here/exports/export_peer.py" phonebook "$folders/f$n" "$work/peer.xlsx" | grep '^python'
  echo "== delivery report of $n numbers"
  echo -n "textoria:    "; QT_QPA_PLATFORM=offscreen "$exports" --report "$n" "$folders/f$n" "$work/rapor.xlsx" | grep '^export:'
  /usr/bin/python3 "$here/exports/export_peer.py" report "$n" "$folders/f$n" "$work/peer.xlsx" | grep '^python'
done
