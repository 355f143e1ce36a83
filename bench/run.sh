#!/usr/bin/env bash
# Benchmarks triemill against the trie builders in Debian: dawgdic
# (dawgdic-build), marisa-trie (marisa-build) and darts (mkdarts), on the
# same word lists, in one run on this machine.
#
#   bench/run.sh [--rounds N] [--runs N] [--out DIR] [--quick] [--large-only]
#                [--ref COMMIT]
#
# It builds the release binary and the pass profiler (bench/pass_profile)
# in $BUILD_DIR (default: build-bench in the repository), then:
#   1. times `triemill BASE -o`, `triemill BASE` and the three peers with
#      hyperfine, measures their peak memory with /usr/bin/time and the
#      size of what they write, on Debian's american-english,
#      spanish, italian, american-english-large and on the first lines of
#      american-english-huge that make exactly 520,001 units;
#   2. times `triemill BASE -o` on prefixes of american-english-huge of
#      about 50k, 100k, 200k, 400k and 520k units and plots the time per
#      unit (gnuplot);
#   3. prints the per-pass profile of the largest list, and that of polish
#      with --large after step 4;
#   4. on the large lists (french, ngerman, american-english-huge,
#      bulgarian, ukrainian, dutch, american-english-insane, polish),
#      which need more than 520,001 units: times `triemill --large BASE -o`
#      against dawgdic-build on the list sorted beforehand (the sort is
#      not timed) and marisa-build on the list as it is, with their peak
#      memory and the size of what they write.
# dawgdic-build is timed twice in step 1: with the sort in its command, and
# on the list sorted beforehand (the sort not timed). With --ref COMMIT the
# program of that commit is built too (in a scratch worktree): its
# `triemill BASE -o` is timed and measured beside the working tree's in
# step 1, and its pass profiler runs right before this one's in step 3.
# With --large-only only step 4 runs, and its section "## Large lists"
# replaces the one in an existing DIR/RESULTS.md (the rest is kept).
# The figures go to DIR/RESULTS.md (a section "## Notes" in an existing
# file is kept), DIR/scaling.tsv and DIR/scaling.png; DIR is bench/ by
# default. Everything runs in a scratch directory that is removed at the
# end.
#
# Timing goes in rounds (default 5): each round runs hyperfine once over
# all the commands of a list (1 warm-up run and --runs runs, default 5,
# each), so that a change of load on the machine falls on every command
# alike; a command's time is the median of its medians over the rounds.
# Every timed command runs through `sh -c` and first deletes what it
# writes, so each one pays the same shell start and file handling;
# triemill's progress output goes to /dev/null. dawgdic-build and mkdarts
# need sorted input, so their command includes `LC_ALL=C sort -u` into a
# file; marisa-build sorts for itself and is given the list as it is.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out_dir=$here
rounds=5
runs=5
large_only=0
ref=""

while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --quick) rounds=2; runs=2; shift ;;
    --large-only) large_only=1; shift ;;
    --ref) ref=$2; shift 2 ;;
    -h|--help) sed -n '2,46p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done

# --- What the benchmark needs, and the Debian package of each -------------
needs=(
  "cmake:cmake" "g++:g++" "hyperfine:hyperfine" "/usr/bin/time:time"
  "dawgdic-build:dawgdic-tools" "marisa-build:marisa" "mkdarts:darts"
  "gnuplot:gnuplot-nox"
  "/usr/share/dict/american-english:wamerican" "/usr/share/dict/spanish:wspanish"
  "/usr/share/dict/italian:witalian"
  "/usr/share/dict/american-english-large:wamerican-large"
  "/usr/share/dict/american-english-huge:wamerican-huge"
  "/usr/share/dict/french:wfrench" "/usr/share/dict/ngerman:wngerman"
  "/usr/share/dict/bulgarian:wbulgarian" "/usr/share/dict/ukrainian:wukrainian"
  "/usr/share/dict/dutch:wdutch" "/usr/share/dict/american-english-insane:wamerican-insane"
  "/usr/share/dict/polish:wpolish"
)
. "$here/needs.sh"
ensure_needs run.sh "${needs[@]}"

# --- Build -----------------------------------------------------------------
echo "Building the release binary in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF -DTRIEMILL_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target triemill pass_profile >/dev/null
triemill=$build/triemill
profiler=$build/bench/pass_profile

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/triemill-bench.XXXXXX")
cleanup() {
  [ -n "$ref" ] && git -C "$repo" worktree remove --force "$work/ref-src" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "$ref" ]; then
  ref=$(git -C "$repo" rev-parse --short "$ref")
  echo "Building the reference $ref"
  git -C "$repo" worktree add -q --detach "$work/ref-src" "$ref"
  cmake -S "$work/ref-src" -B "$work/ref-build" -DCMAKE_BUILD_TYPE=Release -DTRIEMILL_TESTS=OFF -DTRIEMILL_BENCH=ON >/dev/null
  cmake --build "$work/ref-build" -j4 --target triemill pass_profile >/dev/null
  ref_triemill=$work/ref-build/triemill
  ref_profiler=$work/ref-build/bench/pass_profile
fi
cd "$work"

# --- Counting units --------------------------------------------------------
# The words and units of a list, from triemill's own closing line
# " N words processed (M units allocated)"; prints "WORDS UNITS", or
# "too-large" when triemill stops with exit code 2.
count_list() {
  local base=$1 output code=0
  rm -f "$base.TRI" "$base.TR\$"
  output=$("$triemill" "$base" 2>/dev/null | tr '\r' '\n') || code=$?
  rm -f "$base.TRI" "$base.TR\$"
  if [ $code = 2 ] && grep -q 'dictionary is too large' <<<"$output"; then
    echo too-large
    return
  fi
  [ $code = 0 ] || { echo "run.sh: triemill failed on $base (exit $code)" >&2; exit 1; }
  sed -n 's/^ \([0-9]*\) words processed (\([0-9]*\) units allocated)$/\1 \2/p' <<<"$output"
}

huge=/usr/share/dict/american-english-huge
huge_lines=$(wc -l <"$huge")
# Units made by the first $1 lines of the huge list ("too-large" beyond
# the limit).
prefix_units() {
  head -n "$1" "$huge" >prefix.DIC
  local r
  r=$(count_list prefix)
  [ "$r" = too-large ] && echo too-large || echo "${r#* }"
}
# The smallest number of leading lines of the huge list that makes at
# least $1 units; "too-large" counts as more than any target.
lines_for_units() {
  local target=$1 lo=0 hi=$huge_lines mid u
  while [ $((hi - lo)) -gt 1 ]; do
    mid=$(((lo + hi) / 2))
    u=$(prefix_units "$mid")
    if [ "$u" != too-large ] && [ "$u" -lt "$target" ]; then lo=$mid; else hi=$mid; fi
  done
  echo "$hi"
}

limit=520001
echo "Finding the prefix of american-english-huge with exactly $limit units"
# The largest number of lines that stays within the limit.
lo=1
hi=$huge_lines
while [ $((hi - lo)) -gt 1 ]; do
  mid=$(((lo + hi) / 2))
  if [ "$(prefix_units "$mid")" = too-large ]; then hi=$mid; else lo=$mid; fi
done
cut_lines=$lo
cut_units=$(prefix_units "$cut_lines")
next_units=$(prefix_units $((cut_lines + 1)))
if [ "$cut_units" != "$limit" ] || [ "$next_units" != too-large ]; then
  echo "run.sh: the first $cut_lines lines make $cut_units units and one line more makes" \
    "$next_units; expected exactly $limit and then 'too large'" >&2
  exit 1
fi
echo "  the first $cut_lines lines: $cut_units units; line $((cut_lines + 1)) makes it too large"

# --- Side by side ----------------------------------------------------------
lists=(american-english spanish italian american-english-large huge-520001)
for l in "${lists[@]}"; do
  if [ "$l" = huge-520001 ]; then head -n "$cut_lines" "$huge" >"$l.DIC"; else cp "/usr/share/dict/$l" "$l.DIC"; fi
  LC_ALL=C sort -u "$l.DIC" >"$l.presorted"
done

names=(ours-o ours dawgdic dawgdic-sorted marisa darts)
[ -n "$ref" ] && names+=(ref-o)
command_for() {  # command_for NAME BASE
  local b=$2
  case $1 in
    ours-o) echo "rm -f $b.TRI && $triemill $b -o >/dev/null" ;;
    ref-o) echo "rm -f $b.TRI && $ref_triemill $b -o >/dev/null" ;;
    dawgdic-sorted) echo "rm -f $b.dawg && dawgdic-build $b.presorted $b.dawg 2>/dev/null" ;;
    ours) echo "rm -f $b.TRI && $triemill $b >/dev/null" ;;
    dawgdic) echo "rm -f $b.sorted $b.dawg && LC_ALL=C sort -u $b.DIC >$b.sorted && dawgdic-build $b.sorted $b.dawg 2>/dev/null" ;;
    marisa) echo "rm -f $b.marisa && marisa-build -o $b.marisa $b.DIC 2>/dev/null" ;;
    darts) echo "rm -f $b.dsorted $b.da && LC_ALL=C sort -u $b.DIC >$b.dsorted && mkdarts $b.dsorted $b.da >/dev/null" ;;
  esac
}
output_of() {  # output_of NAME BASE: the file the command writes
  case $1 in
    ours-o | ours | ref-o) echo "$2.TRI" ;;
    dawgdic | dawgdic-sorted) echo "$2.dawg" ;;
    marisa) echo "$2.marisa" ;;
    darts) echo "$2.da" ;;
  esac
}

# median and timed_rounds.
. "$here/timing.sh"

# --- Large lists (--large) ------------------------------------------------
# Writes the section "## Large lists" of the report to large.md.
large_lists=(french ngerman american-english-huge bulgarian ukrainian dutch american-english-insane polish)
large_names=(ours-large-o dawgdic-sorted marisa)
large_command_for() {  # large_command_for NAME BASE
  local b=$2
  case $1 in
    ours-large-o) echo "rm -f $b.TRI && $triemill --large $b -o >/dev/null" ;;
    dawgdic-sorted) echo "rm -f $b.dawg && dawgdic-build $b.sorted $b.dawg 2>/dev/null" ;;
    marisa) echo "rm -f $b.marisa && marisa-build -o $b.marisa $b.DIC 2>/dev/null" ;;
  esac
}
large_output_of() {
  case $1 in
    ours-large-o) echo "$2.TRI" ;;
    dawgdic-sorted) echo "$2.dawg" ;;
    marisa) echo "$2.marisa" ;;
  esac
}
run_large_lists() {
  local l n ms r out
  declare -A l_units l_words l_records l_plain l_ms l_kib l_size
  for l in "${large_lists[@]}"; do
    echo "Measuring $l (--large)"
    cp "/usr/share/dict/$l" "$l.DIC"
    LC_ALL=C sort -u "$l.DIC" >"$l.sorted"
    rm -f "$l.TRI" "$l.TR\$"
    out=$("$triemill" --large "$l" -o | tr '\r' '\n') || { echo "run.sh: triemill --large $l -o failed" >&2; exit 1; }
    read -r l_words[$l] l_units[$l] <<<"$(sed -n 's/^ \([0-9]*\) words processed (\([0-9]*\) units allocated)$/\1 \2/p' <<<"$out")"
    l_records[$l]=$(sed -n 's/^ \([0-9]*\) units left after compression and sort\.$/\1/p' <<<"$out")
    rm -f "$l.TRI"
    if "$triemill" --large "$l" >/dev/null; then l_plain[$l]=compiles; else l_plain[$l]="exit $?"; fi
    rm -f "$l.TRI" "$l.TR\$"
    pairs=()
    for n in "${large_names[@]}"; do pairs+=("$n" "$(large_command_for "$n" "$l")"); done
    while read -r n ms; do l_ms[$l,$n]=$ms; done < <(timed_rounds "large-$l" "${pairs[@]}")
    for n in "${large_names[@]}"; do
      for r in 1 2 3; do
        /usr/bin/time -f %M -o "$l.$n.mem" sh -c "$(large_command_for "$n" "$l")"
        tail -n 1 "$l.$n.mem"
      done >"$l.$n.mems"
      l_kib[$l,$n]=$(median <"$l.$n.mems")
      l_size[$l,$n]=$(stat -c %s "$(large_output_of "$n" "$l")")
    done
    rm -f "$l.DIC" "$l.sorted" "$l.TRI" "$l.dawg" "$l.marisa"
  done
  {
    echo "## Large lists"
    echo
    echo "Lists of more than 520,001 units, compiled with \`triemill --large BASE -o\` (hyperfine in"
    echo "$rounds rounds of 1 warm-up run and $runs timed runs per command; medians of the round"
    echo "medians, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown))."
    echo "dawgdic-build is given the list sorted beforehand (\`LC_ALL=C sort -u\`, not timed);"
    echo "marisa-build the list as it is. *x* after a peer's figure is that figure divided by"
    echo "triemill's (above 1: triemill is faster or smaller). \"without -o\" is what"
    echo "\`triemill --large BASE\` gives: exit 2 when the list needs more than 1,048,576 records."
    echo
    echo "| list | words | units | records (-o) | without -o | triemill ms | dawgdic ms | marisa ms | triemill KiB | dawgdic KiB | marisa KiB | triemill bytes | dawgdic bytes | marisa bytes |"
    echo "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for l in "${large_lists[@]}"; do
      o=${l_ms[$l,ours-large-o]}
      om=${l_kib[$l,ours-large-o]}
      printf '| %s | %s | %s | %s | %s | %s |' "$l" "${l_words[$l]}" "${l_units[$l]}" "${l_records[$l]}" "${l_plain[$l]}" "$o"
      for n in dawgdic-sorted marisa; do printf ' %s (%sx) |' "${l_ms[$l,$n]}" "$(ratio "${l_ms[$l,$n]}" "$o")"; done
      printf ' %s |' "$om"
      for n in dawgdic-sorted marisa; do printf ' %s (%sx) |' "${l_kib[$l,$n]}" "$(ratio "${l_kib[$l,$n]}" "$om")"; done
      for n in "${large_names[@]}"; do printf ' %s |' "${l_size[$l,$n]}"; done
      echo
    done
    echo
  } >large.md
}
ratio() { awk -v p="$1" -v o="$2" 'BEGIN { printf "%.2f", p / o }'; }

if [ "$large_only" = 1 ]; then
  run_large_lists
  results=$out_dir/RESULTS.md
  if [ -f "$results" ]; then
    # The new section in place of the old one, or before "## Notes", or at the end.
    awk -v new="$work/large.md" '
      function put() { while ((getline line < new) > 0) print line; done = 1 }
      /^## / { if (skip) skip = 0; if ($0 == "## Large lists") { put(); skip = 1; next }
               if ($0 == "## Notes" && !done) put() }
      !skip { print }
      END { if (!done) { print ""; put() } }' "$results" >merged.md
    cp merged.md "$results"
  else
    cp large.md "$results"
  fi
  echo
  cat large.md
  echo "Written: $results"
  exit 0
fi

declare -A words units time_ms peak_kib size
for l in "${lists[@]}"; do
  echo "Measuring $l"
  read -r words[$l] units[$l] <<<"$(count_list "$l")"
  pairs=()
  for n in "${names[@]}"; do pairs+=("$n" "$(command_for "$n" "$l")"); done
  while read -r n ms; do time_ms[$l,$n]=$ms; done < <(timed_rounds "$l" "${pairs[@]}")
  for n in "${names[@]}"; do
    for r in 1 2 3; do
      /usr/bin/time -f %M -o "$l.$n.mem" sh -c "$(command_for "$n" "$l")"
      tail -n 1 "$l.$n.mem"
    done >"$l.$n.mems"
    peak_kib[$l,$n]=$(median <"$l.$n.mems")
    # The ours-o and ours commands write the same file name: measure the
    # size right after each command's own run.
    size[$l,$n]=$(stat -c %s "$(output_of "$n" "$l")")
  done
done

# --- Scaling ----------------------------------------------------------------
echo "Scaling run on prefixes of american-english-huge"
targets=(50000 100000 200000 400000 $limit)
pairs=()
declare -A scale_words scale_units scale_lines scale_ms
for target in "${targets[@]}"; do
  if [ "$target" = $limit ]; then n_lines=$cut_lines; else n_lines=$(lines_for_units "$target"); fi
  head -n "$n_lines" "$huge" >"scale$target.DIC"
  read -r scale_words[$target] scale_units[$target] <<<"$(count_list "scale$target")"
  scale_lines[$target]=$n_lines
  pairs+=("scale$target" "$(command_for ours-o "scale$target")")
done
while read -r n ms; do scale_ms[${n#scale}]=$ms; done < <(timed_rounds scale "${pairs[@]}")
printf 'units\twords\tlines\tmedian_ms\tus_per_unit\n' >scaling.tsv
for target in "${targets[@]}"; do
  awk -v u="${scale_units[$target]}" -v w="${scale_words[$target]}" -v l="${scale_lines[$target]}" \
    -v ms="${scale_ms[$target]}" 'BEGIN { printf "%d\t%d\t%d\t%.1f\t%.3f\n", u, w, l, ms, ms * 1000 / u }' >>scaling.tsv
done
cp scaling.tsv "$out_dir/scaling.tsv"

# Least-squares line through (units, ms), and the spread of the time per unit.
fit=$(awk -F'\t' 'NR > 1 { n++; x += $1; y += $4; xx += $1 * $1; xy += $1 * $4; yy += $4 * $4
                           if (min == "" || $5 < min) min = $5; if ($5 > max) max = $5 }
  END { b = (n * xy - x * y) / (n * xx - x * x); a = (y - b * x) / n
        r = (n * xy - x * y) / sqrt((n * xx - x * x) * (n * yy - y * y))
        printf "%.6g %.6g %.6f %.3f %.3f %.3f", a, b, r * r, min, max, max / min }' scaling.tsv)
read -r fit_a fit_b fit_r2 per_unit_min per_unit_max per_unit_ratio <<<"$fit"

gnuplot <<EOF
set terminal pngcairo size 900,560 font ",11" noenhanced
set output "$out_dir/scaling.png"
set title "triemill BASE -o on prefixes of american-english-huge (medians, $(nproc) cores)"
set xlabel "units (trie nodes)"
set ylabel "median wall time (ms)"
set y2label "time per unit (microseconds)"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
set xrange [0:550000]
set key left top
set grid
f(x) = $fit_a + $fit_b * x
plot "$work/scaling.tsv" using 1:4 with linespoints pt 7 lw 2 title "median time", \
     f(x) with lines dt 2 title sprintf("least-squares line (r^2 = %.4f)", $fit_r2), \
     "$work/scaling.tsv" using 1:5 axes x1y2 with linespoints pt 5 title "time per unit (right axis)"
EOF

# --- Per-pass profile --------------------------------------------------------
echo "Per-pass profile of huge-520001"
[ -n "$ref" ] && "$ref_profiler" huge-520001.DIC 7 >ref-profile.txt
"$profiler" huge-520001.DIC 7 >profile.txt

run_large_lists

# The largest list through --large, with the kernel share and the page
# faults of each pass (the reference's profiler may not know --large).
echo "Per-pass profile of polish (--large)"
"$profiler" --large polish.DIC 3 >large-profile.txt

# --- Report -------------------------------------------------------------------
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
peers=(dawgdic dawgdic-sorted marisa darts)
report=$work/report.md
{
  echo "# Benchmark results"
  echo
  echo "Produced by \`bench/run.sh\`: hyperfine in $rounds rounds of 1 warm-up run and $runs timed runs per"
  echo "command; a time is the median of the round medians."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)," \
    "$(free -g | awk '/^Mem:/ { print $2 }') GiB of memory, load average before the run: $load_before"
  commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
  git -C "$repo" diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null || commit="$commit (with local changes in src/)"
  echo "- triemill: commit $commit, built with $(g++ --version | head -n 1)"
  echo "- Peers: $(for p in dawgdic-tools marisa darts; do printf '%s %s; ' "$p" "$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null)"; done)hyperfine $(hyperfine --version | cut -d' ' -f2)"
  echo
  echo "## Side by side"
  echo
  echo "Median wall time in ms; *x* after a peer's time is that time divided by the time of"
  echo "\`triemill BASE -o\` (above 1: triemill is faster). The dawgdic and darts times include"
  echo "\`LC_ALL=C sort -u\` into a file, which they need; \"dawgdic sorted\" is dawgdic-build on"
  echo "the list sorted beforehand (the sort not timed). The 520,001-unit list is the first"
  echo "$cut_lines lines of american-english-huge (one line more is too large)."
  [ -n "$ref" ] && echo "\"triemill -o at $ref\" is the same command with the program of commit $ref, timed in the same rounds."
  echo
  printf '| list | units | words | triemill -o | triemill | dawgdic | dawgdic sorted | marisa | darts |'
  [ -n "$ref" ] && printf ' triemill -o at %s |' "$ref"
  echo
  printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|'
  [ -n "$ref" ] && printf -- '---:|'
  echo
  for l in "${lists[@]}"; do
    o=${time_ms[$l,ours-o]}
    printf '| %s | %s | %s | %s | %s |' "$l" "${units[$l]}" "${words[$l]}" "$o" "${time_ms[$l,ours]}"
    for p in "${peers[@]}"; do printf ' %s (%sx) |' "${time_ms[$l,$p]}" "$(ratio "${time_ms[$l,$p]}" "$o")"; done
    [ -n "$ref" ] && printf ' %s (%sx) |' "${time_ms[$l,ref-o]}" "$(ratio "${time_ms[$l,ref-o]}" "$o")"
    echo
  done
  echo
  echo "Peak memory (maximum resident set size of the largest process of the command, KiB,"
  echo "\`/usr/bin/time -v\`, median of 3 runs) and output size in bytes:"
  echo
  printf '| list |'
  for n in "${names[@]}"; do printf ' %s KiB |' "$n"; done
  for n in "${names[@]}"; do printf ' %s bytes |' "$n"; done
  echo
  printf '|---|'
  for n in "${names[@]}" "${names[@]}"; do printf -- '---:|'; done
  echo
  for l in "${lists[@]}"; do
    printf '| %s |' "$l"
    for n in "${names[@]}"; do printf ' %s |' "${peak_kib[$l,$n]}"; done
    for n in "${names[@]}"; do printf ' %s |' "${size[$l,$n]}"; done
    echo
  done
  echo
  echo "## Targets"
  echo
  echo "| list | fastest peer | triemill -o time <= fastest peer's | triemill -o peak memory <= lowest peer's |"
  echo "|---|---|---|---|"
  for l in "${lists[@]}"; do
    best=""
    for p in "${peers[@]}"; do
      if [ -z "$best" ] || le "${time_ms[$l,$p]}" "${time_ms[$l,$best]}"; then best=$p; fi
    done
    o=${time_ms[$l,ours-o]}
    if le "$o" "${time_ms[$l,$best]}"; then t="yes ($o <= ${time_ms[$l,$best]} ms)"; else t="**no** ($o > ${time_ms[$l,$best]} ms)"; fi
    lowest=""
    for p in "${peers[@]}"; do
      if [ -z "$lowest" ] || le "${peak_kib[$l,$p]}" "${peak_kib[$l,$lowest]}"; then lowest=$p; fi
    done
    mo=${peak_kib[$l,ours-o]}
    if le "$mo" "${peak_kib[$l,$lowest]}"; then m="yes ($mo <= ${peak_kib[$l,$lowest]} KiB, $lowest)"
    else m="**no** ($mo > ${peak_kib[$l,$lowest]} KiB, $lowest)"; fi
    echo "| $l | $best | $t | $m |"
  done
  echo
  if le "$per_unit_ratio" 1.5; then lin=yes; else lin="**no**"; fi
  echo "Linear scaling (time per unit varies by at most 1.5x from 50k to 520k units): $lin"
  echo "(from $per_unit_min to $per_unit_max microseconds per unit, ratio $per_unit_ratio;"
  echo "least-squares line: $fit_a ms + $fit_b ms per unit, r^2 = $fit_r2)."
  echo
  echo "## Scaling"
  echo
  echo "\`triemill BASE -o\` on the first lines of american-english-huge (timed in rounds as above);"
  echo "data in [scaling.tsv](scaling.tsv), plot in [scaling.png](scaling.png)."
  echo
  echo "| units | words | lines | median ms | microseconds per unit |"
  echo "|---:|---:|---:|---:|---:|"
  awk -F'\t' 'NR > 1 { printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }' scaling.tsv
  echo
  echo "![time per unit](scaling.png)"
  echo
  echo "## Per-pass profile of huge-520001"
  echo
  echo "From \`bench/pass_profile\`, in-process, the passes as \`triemill BASE -o\` runs them:"
  echo
  if [ -n "$ref" ]; then
    echo "The profiler of commit $ref, run right before this one's:"
    echo
    echo '```'
    cat ref-profile.txt
    echo '```'
    echo
    echo "This commit's:"
    echo
  fi
  echo '```'
  cat profile.txt
  echo '```'
  echo
  echo "## Per-pass profile of polish (--large)"
  echo
  echo "From \`bench/pass_profile --large\`, the passes as \`triemill --large BASE -o\` runs them:"
  echo
  echo '```'
  cat large-profile.txt
  echo '```'
  echo
  cat large.md
} >"$report"

# Keep the hand-written notes of an existing RESULTS.md.
results=$out_dir/RESULTS.md
if [ -f "$results" ] && grep -q '^## Notes' "$results"; then
  { echo; sed -n '/^## Notes/,$p' "$results"; } >>"$report"
fi
cp "$report" "$results"

echo
sed -n '/^## Side by side/,/^## Scaling/p' "$report" | sed '$d'
echo "Per-pass profile:"
cat profile.txt
echo
echo "Written: $results, $out_dir/scaling.tsv, $out_dir/scaling.png"
