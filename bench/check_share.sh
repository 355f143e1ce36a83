#!/usr/bin/env bash
# The share of trielook's time that its whole-file check takes, per
# command and list: each command timed with the trielook of a bench build
# and with trielook_unchecked, the same sources built with the check left
# out (bench/CMakeLists.txt), share = (with - without) / with.
#
#   bench/check_share.sh [--runs N] [--lists "L1 L2..."] [--forms "o s p"]
#                        [--ref DIR]
#
# Each list of /usr/share/dict is compiled with the build's triemill in a
# scratch directory: form o with `--large BASE -o`, s with `--large
# --share-tails BASE -o`, p with `--large BASE` (skipped where the list
# needs -o). Commands, each on BASE.TRI:
#   dump      --dump              sorted   --dump --sorted
#   check     --check BASE.TRI BASE.DIC
#   stats     --stats             unknown  --unknown TEXT (GPL-3 x 30)
#   suggest   --suggest with 100 misspelt words of the list
#   lookup    one word
# Times are task-clock milliseconds, the median of N runs (default 15),
# the builds timed in turns. The outputs of the two
# builds must be the same bytes. With --ref DIR, DIR/trielook (e.g. a
# build of an earlier commit) is timed too, and its share against the
# unchecked build shown beside.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
runs=15
lists="american-english american-english-huge french dutch american-english-insane polish"
forms="o s p"
ref=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --lists) lists=$2; shift 2 ;;
    --forms) forms=$2; shift 2 ;;
    --ref) ref=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check_share.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done
for need in cmake perf; do
  command -v "$need" >/dev/null || { echo "check_share.sh: missing: $need" >&2; exit 1; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF -DTRIEMILL_BENCH=ON >/dev/null
cmake --build "$build" -j8 --target triemill trielook trielook_unchecked >/dev/null
with=$build/trielook
without=$build/bench/trielook_unchecked

work=$(mktemp -d "${TMPDIR:-/tmp}/triemill-share.XXXXXX")
trap 'rm -rf "$work"' EXIT
for k in $(seq 30); do cat /usr/share/common-licenses/GPL-3; done >"$work/text"

# One run's task-clock in ms (perf stat gives the command's exit code:
# 1 for --unknown's finds).
clock() {
  { perf stat -x, -e task-clock "$@" 2>&1 >/dev/null </dev/null || true; } |
    awk -F, '$3 == "task-clock" { printf "%.3f\n", $1 }'
}
# The median task-clock of each command given as a file of arguments,
# the commands run in turns N times (the machine's load comes and goes).
medians() {
  local k f
  for f in "$@"; do : >"$f.times"; done
  for k in $(seq "$runs"); do
    for f in "$@"; do
      mapfile -t argv <"$f"
      clock "${argv[@]}" >>"$f.times"
    done
  done
  for f in "$@"; do
    sort -n "$f.times" | awk '{ v[NR] = $1 } END { printf "%.2f ", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done
}
share() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) * 100 / a }'; }

printf '| list | form | command | with ms | without ms | share %% |%s\n' "${ref:+ ref ms | ref share % |}"
printf '|---|---|---|---:|---:|---:|%s\n' "${ref:+---:|---:|}"
for l in $lists; do
  for f in $forms; do
    d=$work/$l-$f
    mkdir -p "$d"
    cp "/usr/share/dict/$l" "$d/B.DIC"
    case $f in
      o) args=(--large --quiet B -o) ;;
      s) args=(--large --quiet --share-tails B -o) ;;
      p) args=(--large --quiet B) ;;
    esac
    (cd "$d" && "$build/triemill" "${args[@]}" </dev/null >/dev/null 2>&1) || { rm -rf "$d"; continue; }
    awk 'NR % 997 == 0 && length($0) > 3 && k++ < 100 { print substr($0, 1, 2) substr($0, 4) }' "$d/B.DIC" >"$d/typos"
    for c in dump sorted check stats unknown suggest lookup; do
      case $c in
        dump) cmd=(--dump "$d/B.TRI") ;;
        sorted) cmd=(--dump --sorted "$d/B.TRI") ;;
        check) cmd=(--check "$d/B.TRI" "$d/B.DIC") ;;
        stats) cmd=(--stats "$d/B.TRI") ;;
        unknown) cmd=(--unknown "$d/B.TRI" "$work/text") ;;
        suggest) mapfile -t typos <"$d/typos"; cmd=(--suggest "$d/B.TRI" "${typos[@]}") ;;
        lookup) cmd=("$d/B.TRI" hello) ;;
      esac
      a=$("$with" "${cmd[@]}" </dev/null 2>&1 | md5sum) || true
      b=$("$without" "${cmd[@]}" </dev/null 2>&1 | md5sum) || true
      if [ "$a" != "$b" ]; then
        echo "check_share.sh: $l-$f $c: the unchecked build writes other output" >&2
        exit 1
      fi
      printf '%s\n' "$with" "${cmd[@]}" >"$work/with"
      printf '%s\n' "$without" "${cmd[@]}" >"$work/without"
      printf '%s\n' "$ref/trielook" "${cmd[@]}" >"$work/ref"
      if [ -n "$ref" ]; then
        read -r w u r <<<"$(medians "$work/with" "$work/without" "$work/ref")"
      else
        read -r w u <<<"$(medians "$work/with" "$work/without")"
      fi
      row="| $l | $f | $c | $w | $u | $(share "$w" "$u") |"
      [ -z "$ref" ] || row="$row $r | $(share "$r" "$u") |"
      echo "$row"
    done
  done
done
