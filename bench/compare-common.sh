# Sourced by the compare.sh scripts, which time one of our benchmark programs
# against another program doing the same reading; each prints its figures and a
# last line "read seconds: S".

# bench_program NAME BUILD-DIR: the path of the built benchmark NAME, or a hint and exit.
bench_program() {
  local bench="$2/bin/$1"
  [ -x "$bench" ] || { echo "no $bench: configure with -DTEXTORIA_BUILD_BENCH=ON and build" >&2; exit 1; }
  echo "$bench"
}

# work_dir: a scratch folder in $work, removed when the script ends.
work_dir() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
}

# compare_reads OURS THEIRS: prints both outputs without their "read seconds:" line
# and sets ours_s and theirs_s to those seconds.
compare_reads() {
  echo "$1" | grep -v '^read seconds:' || true
  echo "$2" | grep -v '^read seconds:' || true
  ours_s="$(echo "$1" | awk '/^read seconds:/ {print $3}')"
  theirs_s="$(echo "$2" | awk '/^read seconds:/ {print $3}')"
}

# big_folder N DIR BUILD-DIR: DIR/data.mdb with the demo data and N more contacts
# (walk-folder.py: a group of every contact among them), made once and kept.
big_folder() {
  local walk="${WALK_FOLDER:-/work/shared/tools/walk-folder.py}"
  if [ ! -f "$2/data.mdb" ]; then
    mkdir -p "$2"
    TEXTORIA_HOME="$2" "$3/bin/demo-seed" >/dev/null
    "$walk" "$2" "$1" >/dev/null
  fi
}
