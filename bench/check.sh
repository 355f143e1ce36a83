#!/usr/bin/env bash
# trielook --check against the compile: on each list of the README's
# large-list table, `triemill --large BASE -o` and `trielook --check
# BASE.TRI BASE.DIC` side by side in one hyperfine run, and Polish once
# more built and checked with --encoding=CP852 (the UTF-8 list converted).
#
#   bench/check.sh [--ref COMMIT] [--rounds N] [--runs N] [--out DIR]
#
# Timed commands, each through `sh -c` (the compile deletes its trie file
# first, in a directory of its own):
#   compile    triemill --large BASE -o
#   check      trielook --check BASE.TRI BASE.DIC
#   ref-check  the same with the trielook of COMMIT (with --ref)
# in rounds as bench/run.sh times them (default 3 rounds of 1 warm-up and
# 5 runs; a time is the median of the round medians), and the peak memory
# of each (/usr/bin/time, maximum resident set, median of 3). The output
# of check (and of ref-check) must say that the file holds exactly the
# list's words, and the two outputs must be the same bytes. The table
# replaces the section "### trielook --check against the compile" of
# DIR/RESULTS.md (DIR is bench/ by default), or is appended to it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out_dir=$here
rounds=3
runs=5
ref=""

while [ $# -gt 0 ]; do
  case $1 in
    --ref) ref=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done

lists=(french ngerman american-english-huge dutch american-english-insane bulgarian ukrainian polish)
missing=()
for need in cmake hyperfine /usr/bin/time; do command -v "$need" >/dev/null || missing+=("$need"); done
for l in "${lists[@]}"; do [ -e "/usr/share/dict/$l" ] || missing+=("/usr/share/dict/$l"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check.sh: missing: ${missing[*]}" >&2
  echo "  apt-get install hyperfine time wfrench wngerman wamerican-huge wdutch wamerican-insane wbulgarian wukrainian wpolish" >&2
  exit 1
fi

. "$here/timing.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/triemill-check.XXXXXX")
cleanup() {
  [ -n "$ref" ] && git -C "$repo" worktree remove --force "$work/ref-src" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "Building the release binaries in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target triemill trielook >/dev/null
triemill=$build/triemill
trielook=$build/trielook
if [ -n "$ref" ]; then
  ref=$(git -C "$repo" rev-parse --short "$ref")
  echo "Building the reference $ref"
  git -C "$repo" worktree add -q --detach "$work/ref-src" "$ref"
  cmake -S "$work/ref-src" -B "$work/ref-build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
  cmake --build "$work/ref-build" -j2 --target trielook >/dev/null
  ref_trielook=$work/ref-build/trielook
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
cd "$work"
mkdir -p compile

# NAME BASE [OPTION...]: the cases, each a list and the options of both
# the compile and the check.
cases=()
for l in "${lists[@]}"; do cases+=("$l|$l|"); done
cases+=("polish CP852|polish|--encoding=CP852")

names=(compile check)
[ -n "$ref" ] && names+=(ref-check)
declare -A ms peak words
for c in "${cases[@]}"; do
  IFS='|' read -r name base opt <<<"$c"
  echo "Measuring $name"
  b=${base}${opt:+-enc}
  cp "/usr/share/dict/$base" "$b.DIC"
  cp "/usr/share/dict/$base" "compile/$b.DIC"
  "$triemill" $opt --large "$b" -o >/dev/null
  "$trielook" $opt --check "$b.TRI" "$b.DIC" >"$b.out"
  grep -q '^The file stores exactly the words of the list\.$' "$b.out" ||
    { echo "check.sh: $name: the check found differences" >&2; exit 1; }
  if [ -n "$ref" ]; then
    "$ref_trielook" $opt --check "$b.TRI" "$b.DIC" >"$b.ref.out"
    cmp -s "$b.out" "$b.ref.out" || { echo "check.sh: $name: $ref answers differently" >&2; exit 1; }
  fi
  words[$name]=$(sed -n 's/^expected: \([0-9]*\) distinct words$/\1/p' "$b.out")
  declare -A command=(
    [compile]="cd compile && rm -f $b.TRI && $triemill $opt --large $b -o >/dev/null"
    [check]="$trielook $opt --check $b.TRI $b.DIC >/dev/null"
  )
  [ -n "$ref" ] && command[ref-check]="$ref_trielook $opt --check $b.TRI $b.DIC >/dev/null"
  pairs=()
  for n in "${names[@]}"; do pairs+=("$n" "${command[$n]}"); done
  while read -r n t; do ms[$name,$n]=$t; done < <(timed_rounds "$b" "${pairs[@]}")
  for n in "${names[@]}"; do
    for k in 1 2 3; do
      /usr/bin/time -f %M -o "$b.$n.mem" sh -c "${command[$n]}"
      tail -n 1 "$b.$n.mem"
    done >"$b.$n.mems"
    peak[$name,$n]=$(median <"$b.$n.mems")
  done
  unset command
done

section=$work/section.md
{
  echo "### trielook --check against the compile"
  echo
  echo "Produced by \`bench/check.sh${ref:+ --ref $ref}\`: hyperfine in $rounds rounds of 1 warm-up run"
  echo "and $runs timed runs per command; a time is the median of the round medians."
  echo "Peak memory is the maximum resident set, median of 3 runs."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: $(nproc) cores, load average before the run: $load_before"
  echo "- Commit: $(git -C "$repo" rev-parse --short HEAD)"
  echo
  echo "*compile*: \`triemill --large BASE -o\`; *check*: \`trielook --check BASE.TRI BASE.DIC\`"
  echo "on the file it wrote, which holds exactly the list's words. *polish CP852*: both with"
  echo "\`--encoding=CP852\` on the UTF-8 list."
  [ -n "$ref" ] && echo "*at $ref*: the check with the trielook of commit $ref, which answered the same bytes."
  echo
  if [ -n "$ref" ]; then
    echo "| list | distinct words | compile | check | check at $ref | compile KiB | check KiB | check at $ref KiB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  else
    echo "| list | distinct words | compile | check | compile KiB | check KiB |"
    echo "|---|---:|---:|---:|---:|---:|"
  fi
  for c in "${cases[@]}"; do
    name=${c%%|*}
    row="| $name | ${words[$name]} | ${ms[$name,compile]} ms | ${ms[$name,check]} ms |"
    [ -n "$ref" ] && row+=" ${ms[$name,ref-check]} ms |"
    row+=" ${peak[$name,compile]} | ${peak[$name,check]} |"
    [ -n "$ref" ] && row+=" ${peak[$name,ref-check]} |"
    echo "$row"
  done
} >"$section"

# Replace the section in RESULTS.md (up to the next "## " or "### "
# heading), or append it.
results=$out_dir/RESULTS.md
replace_section "$results" '^### trielook --check against the compile$' '^##' "$section" "$work"

echo
cat "$section"
echo
echo "Written: $results"
