#!/usr/bin/env bash
# Differential check: the compiler of the working tree against the one of a
# reference commit, on the same word lists, byte for byte.
#
#   bench/differential.sh [--ref COMMIT] [--quick]
#
# Builds the reference commit (default: HEAD) in a scratch worktree and the
# working tree in $BUILD_DIR (default: build-diff in the repository), then
# compiles every list with both programs, each in a directory of its own,
# and compares the standard output, the exit code and the bytes of every
# file left (BASE.TRI, BASE.TR$): for `-o`, for no switch, and for level 1
# on the small lists. The lists are the fuzz corpus, the sample, Debian's
# word lists that are installed (the largest ones only without --quick),
# and the first lines of american-english-huge that make 520,001 and
# 520,002 units. When the working tree knows `--large`, every list is also
# compiled with it and compared with the reference run without it: a list
# within the normal limit must come out the same, and the reference's stop
# at the limit is skipped.
#
# Prints one line per difference and a summary; exits with 1 when any
# list differs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-diff}
ref=HEAD
quick=0
while [ $# -gt 0 ]; do
  case $1 in
    --ref) ref=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "differential.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done

scratch=$(mktemp -d)
cleanup() {
  git -C "$repo" worktree remove --force "$scratch/ref" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "Building the reference ($ref) and the working tree..."
git -C "$repo" worktree add -q --detach "$scratch/ref" "$ref"
cmake -S "$scratch/ref" -B "$scratch/ref-build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
cmake --build "$scratch/ref-build" -j4 --target triemill >/dev/null
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target triemill >/dev/null
ref_bin=$scratch/ref-build/triemill
new_bin=$build/triemill
new_has_large=0
if "$new_bin" --help | grep -q -- '--large'; then new_has_large=1; fi

lists=()
for f in "$repo"/fuzz/corpus/* "$repo"/sample/english.DIC; do lists+=("$f"); done
debian=(american-english british-english spanish italian american-english-large)
if [ "$quick" = 0 ]; then
  debian+=(french ngerman bulgarian ukrainian american-english-huge)
fi
for name in "${debian[@]}"; do
  [ -f "/usr/share/dict/$name" ] && lists+=("/usr/share/dict/$name")
done
# The largest list of the normal limit and one unit more.
huge=/usr/share/dict/american-english-huge
if [ -f "$huge" ]; then
  head_units() {  # prints the unit count of the first $1 lines
    head -n "$1" "$huge" > "$scratch/probe.DIC"
    (cd "$scratch" && "$ref_bin" probe 2>/dev/null || true) | tr '\r' '\n' |
      sed -n 's/^ \([0-9]*\) words processed (\([0-9]*\) units allocated)$/\2/p'
    rm -f "$scratch"/probe.*
  }
  lo=1; hi=$(wc -l < "$huge")
  while [ $((hi - lo)) -gt 1 ]; do  # the last line count that fits
    mid=$(((lo + hi) / 2))
    if [ -n "$(head_units "$mid")" ]; then lo=$mid; else hi=$mid; fi
  done
  head -n "$lo" "$huge" > "$scratch/head-fits"
  head -n "$hi" "$huge" > "$scratch/head-one-more"
  lists+=("$scratch/head-fits" "$scratch/head-one-more")
fi

# Runs one program on one list in a fresh directory; leaves there out, rc
# and the files.
run_one() {  # bin dir list args...
  local bin=$1 dir=$2 list=$3
  shift 3
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$list" "$dir/w.DIC"
  set +e
  (cd "$dir" && "$bin" "$@" </dev/null >out 2>/dev/null)
  echo $? > "$dir/rc"
  set -e
  rm -f "$dir/w.DIC"
}

# Compares two run directories; prints a line per difference.
compare() {  # label a b
  local label=$1 a=$2 b=$3 bad=0
  for f in out rc w.TRI 'w.TR$'; do
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      if ! cmp -s "$a/$f" "$b/$f"; then
        echo "DIFFERS: $label: $f"
        bad=1
      fi
    fi
  done
  return $bad
}

checked=0
failed=0
for list in "${lists[@]}"; do
  small=0
  [ "$(stat -c %s "$list")" -lt 200000 ] && small=1
  variants=("-o" "")
  [ "$small" = 1 ] && variants+=("-o 1" "2")
  for v in "${variants[@]}"; do
    # shellcheck disable=SC2086
    run_one "$ref_bin" "$scratch/a" "$list" w $v
    # shellcheck disable=SC2086
    run_one "$new_bin" "$scratch/b" "$list" w $v
    checked=$((checked + 1))
    compare "$(basename "$list") [w $v]" "$scratch/a" "$scratch/b" || failed=$((failed + 1))
    if [ "$new_has_large" = 1 ] && [ "$(cat "$scratch/a/rc")" != 2 ]; then
      # shellcheck disable=SC2086
      run_one "$new_bin" "$scratch/b" "$list" --large w $v
      checked=$((checked + 1))
      compare "$(basename "$list") [--large w $v]" "$scratch/a" "$scratch/b" || failed=$((failed + 1))
    fi
  done
done
echo "$checked runs compared on ${#lists[@]} lists, $failed differ (reference $(git -C "$repo" rev-parse --short "$ref"))"
[ "$failed" = 0 ]
