#!/usr/bin/env bash
# The cost of --encoding: `triemill --encoding=CP850 BASE` on a UTF-8 word
# list against `triemill BASE` on the same list converted to CP850
# beforehand with iconv(1), side by side in one hyperfine run, on Debian's
# american-english, spanish and italian, and with --large on french and
# ngerman.
#
#   bench/encoding.sh [--rounds N] [--runs N] [--out DIR]
#
# Timed commands, each through `sh -c` and deleting the trie file first
# (with --large after --encoding for french and ngerman):
#   enc-o    triemill --encoding=CP850 BASE -o   (the UTF-8 list)
#   pre-o    triemill BASE -o                    (converted beforehand)
#   iconv-o  iconv -f UTF-8 -t CP850 ... > BASE.DIC && triemill BASE -o
#   enc      triemill --encoding=CP850 BASE
#   pre      triemill BASE
#   iconv    iconv -f UTF-8 -t CP850 LIST > /dev/null  (the conversion alone)
# in rounds as bench/run.sh times them (default 5 rounds of 1 warm-up and
# 5 runs; a time is the median of the round medians), and the peak memory
# of enc-o and pre-o (/usr/bin/time, median of 3). It first checks that
# enc-o and pre-o write the same trie file. The table replaces the section
# "## Converting with `--encoding`" of DIR/RESULTS.md (DIR is bench/ by
# default), or is appended to it; bench/run.sh keeps it, as it keeps
# everything from its "## Notes" on.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out_dir=$here
rounds=5
runs=5
code_page=CP850

while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "encoding.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done

for need in cmake hyperfine iconv /usr/bin/time /usr/share/dict/american-english \
  /usr/share/dict/spanish /usr/share/dict/italian /usr/share/dict/french /usr/share/dict/ngerman; do
  if [[ $need == /* ]]; then [ -e "$need" ] && continue; else command -v "$need" >/dev/null && continue; fi
  echo "encoding.sh: $need is missing (apt-get install hyperfine time wamerican wspanish witalian wfrench wngerman)" >&2
  exit 1
done

. "$here/timing.sh"

echo "Building the release binary in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target triemill >/dev/null
triemill=$build/triemill

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/triemill-encoding.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

lists=(american-english spanish italian french ngerman)
# The lists of more than 520,001 trie nodes.
declare -A option=([french]=--large [ngerman]=--large)
names=(enc-o pre-o iconv-o enc pre iconv)
declare -A ms peak bytes accented
for l in "${lists[@]}"; do
  echo "Measuring $l"
  src=/usr/share/dict/$l
  cp "$src" "u-$l.DIC"
  iconv -f UTF-8 -t "$code_page" "$src" >"p-$l.DIC"
  bytes[$l]=$(stat -c %s "$src")
  accented[$l]=$(LC_ALL=C grep -c '[^ -~]' "$src" || true)
  big=${option[$l]:-}
  # Both ways must give the same trie file.
  "$triemill" --encoding="$code_page" $big "u-$l" -o >/dev/null
  "$triemill" $big "p-$l" -o >/dev/null
  cmp -s "u-$l.TRI" "p-$l.TRI" || { echo "encoding.sh: the trie files of $l differ" >&2; exit 1; }
  pairs=(
    enc-o "rm -f u-$l.TRI && $triemill --encoding=$code_page $big u-$l -o >/dev/null"
    pre-o "rm -f p-$l.TRI && $triemill $big p-$l -o >/dev/null"
    iconv-o "rm -f q-$l.TRI && iconv -f UTF-8 -t $code_page $src >q-$l.DIC && $triemill $big q-$l -o >/dev/null"
    enc "rm -f u-$l.TRI && $triemill --encoding=$code_page $big u-$l >/dev/null"
    pre "rm -f p-$l.TRI && $triemill $big p-$l >/dev/null"
    iconv "iconv -f UTF-8 -t $code_page $src >/dev/null"
  )
  while read -r n t; do ms[$l,$n]=$t; done < <(timed_rounds "$l" "${pairs[@]}")
  for n in enc-o pre-o; do
    for k in 1 2 3; do
      if [ $n = enc-o ]; then b=u-$l; e=(--encoding="$code_page"); else b=p-$l; e=(); fi
      [ -n "$big" ] && e+=("$big")
      rm -f "$b.TRI"
      /usr/bin/time -f %M -o "$l.$n.mem" "$triemill" "${e[@]}" "$b" -o >/dev/null
      tail -n 1 "$l.$n.mem"
    done >"$l.$n.mems"
    peak[$l,$n]=$(median <"$l.$n.mems")
  done
done

section=$work/section.md
{
  echo "## Converting with \`--encoding\`"
  echo
  echo "Produced by \`bench/encoding.sh\`: hyperfine in $rounds rounds of 1 warm-up run and $runs timed"
  echo "runs per command; a time is the median of the round medians, in ms."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: $(nproc) cores, load average before the run: $load_before"
  echo "- triemill: commit $(git -C "$repo" rev-parse --short HEAD); $(iconv --version | head -n 1)"
  echo
  echo "*enc*: \`triemill --encoding=$code_page BASE\` on the UTF-8 list; *pre*: \`triemill BASE\` on the"
  echo "same list converted to $code_page beforehand (not timed); *iconv+*: \`iconv -f UTF-8 -t $code_page\`"
  echo "into BASE.DIC, then \`triemill BASE\`; *iconv*: the conversion alone, into /dev/null."
  echo "*cost* is enc minus pre. Both ways write the same trie file (checked). french and"
  echo "ngerman need \`--large\`, which every command of theirs has."
  echo
  echo "| list | bytes | lines with accents | enc -o | pre -o | cost -o | iconv+ -o | enc | pre | cost | iconv |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for l in "${lists[@]}"; do
    awk -v l="$l" -v b="${bytes[$l]}" -v a="${accented[$l]}" \
      -v eo="${ms[$l,enc-o]}" -v po="${ms[$l,pre-o]}" -v io="${ms[$l,iconv-o]}" \
      -v e="${ms[$l,enc]}" -v p="${ms[$l,pre]}" -v i="${ms[$l,iconv]}" 'BEGIN {
        printf "| %s | %d | %d | %.1f | %.1f | %+.1f (%+.0f%%) | %.1f | %.1f | %.1f | %+.1f (%+.0f%%) | %.1f |\n",
          l, b, a, eo, po, eo - po, 100 * (eo - po) / po, io, e, p, e - p, 100 * (e - p) / p, i }'
  done
  echo
  echo "Peak memory of \`-o\` (maximum resident set size, KiB, median of 3): the converted"
  echo "list is held in memory, with the list as read while it is converted."
  echo
  echo "| list | enc -o KiB | pre -o KiB | more |"
  echo "|---|---:|---:|---:|"
  for l in "${lists[@]}"; do
    echo "| $l | ${peak[$l,enc-o]} | ${peak[$l,pre-o]} | $((peak[$l,enc-o] - peak[$l,pre-o])) |"
  done
} >"$section"

# Replace the section in RESULTS.md (up to the next "## " heading), or
# append it.
results=$out_dir/RESULTS.md
replace_section "$results" '^## Converting with `--encoding`' '^## ' "$section" "$work"

echo
cat "$section"
echo
echo "Written: $results"
