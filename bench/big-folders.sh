#!/usr/bin/env bash
# What a user with a big phone book waits for, at 10k, 100k and 1M contacts:
# the phone book opened (bench_phonebook, beside the bare queries) and a send to
# the group of every contact (bench_groupsend, beside the Python peer
# groupsend/group_send.py doing the same work).
#   bench/big-folders.sh BUILD_DIR [FOLDERS_DIR]
# The data folders (FOLDERS_DIR/f<N>, default /tmp/big-folders) are made once and kept.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/compare-common.sh"
build="$(cd "${1:?build dir}" && pwd)"
phonebook="$(bench_program bench_phonebook "$build")"
groupsend="$(bench_program bench_groupsend "$build")"
folders="${2:-/tmp/big-folders}"
for n in 10000 100000 1000000; do
  big_folder "$n" "$folders/f$n" "$build"
  echo "== $n contacts (and the demo's)"
  QT_QPA_PLATFORM=offscreen "$phonebook" --folder "$folders/f$n"
  echo -n "group send, python peer: "; python3 "$here/groupsend/group_send.py" "$folders/f$n"
  echo -n "group send, textoria:    "; QT_QPA_PLATFORM=offscreen "$groupsend" --folder "$folders/f$n"
done
