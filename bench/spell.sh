#!/usr/bin/env bash
# Benchmarks trielook as a spell checker against aspell and hunspell, the
# checkers dictionary maintainers use, on the same inputs in one run:
#
#   bench/spell.sh [--rounds N] [--runs N] [--out DIR] [--quick]
#
# It builds triemill and trielook in $BUILD_DIR (default: build-bench in
# the repository), compiles Debian's american-english with `triemill X -o`
# and makes the inputs with bench/spell_data.py (seeded, the same on every
# run): a text of about 1 MB and 1,000 misspellings of words of the list,
# each with the word it was made from. Then:
#   1. the unknown words of the text: `trielook --unknown X.TRI text.txt`
#      against `aspell list` and `hunspell -l` (en_US dictionaries),
#      timed with hyperfine, with the number of distinct words each gives;
#   2. suggestions for the misspellings: `trielook --suggest X.TRI` against
#      `aspell -a`, timed with hyperfine; `hunspell -a` (about 30 s for the
#      1,000 words) is timed with one run per round and no warm-up;
#   3. how often the word a misspelling was made from is among each
#      checker's suggestions (bench/spell_score.py).
# The figures replace the section "## trielook as a spell checker" of
# DIR/RESULTS.md (DIR is bench/ by default), or are added at its end; the
# rest of the file is left as it is. Everything runs in a scratch directory
# that is removed at the end.
#
# Timing goes in rounds (default 3): each round runs hyperfine once over a
# group of commands (1 warm-up run and --runs runs, default 5, each), so
# that a change of load falls on every command alike; a command's time is
# the median of its medians over the rounds. Every command runs through
# `sh -c` with its output sent to /dev/null. aspell and hunspell read the
# misspellings with a '^' before each line, which their pipe protocol
# reads as "check this line".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out_dir=$here
rounds=3
runs=5

while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --quick) rounds=1; runs=2; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "spell.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done

# --- What the benchmark needs, and the Debian package of each -------------
needs=(
  "cmake:cmake" "g++:g++" "hyperfine:hyperfine" "python3:python3"
  "aspell:aspell" "/usr/lib/aspell/en_US.multi:aspell-en"
  "hunspell:hunspell" "/usr/share/hunspell/en_US.dic:hunspell-en-us"
  "/usr/share/dict/american-english:wamerican"
  "/usr/share/dict/american-english-huge:wamerican-huge"
)
. "$here/needs.sh"
ensure_needs spell.sh "${needs[@]}"

# --- Build and inputs ------------------------------------------------------
build_release_tools "$build"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/trielook-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

list=/usr/share/dict/american-english
cp "$list" X.DIC
"$triemill" X -o >/dev/null </dev/null
python3 "$here/spell_data.py" "$list" /usr/share/dict/american-english-huge .
sed 's/^/^/' misspelled.txt >misspelled.ispell
text_bytes=$(wc -c <text.txt)
text_words=$(tr -cs "A-Za-z'" '\n' <text.txt | grep -c .)

# --- Timing ----------------------------------------------------------------
# time_group NAME WARMUP RUNS CMD... : hyperfine over the commands in
# $rounds rounds; appends "NAME<TAB>k<TAB>median ms" per command to
# times.tsv.
time_group() {
  local name=$1 warmup=$2 group_runs=$3 round
  shift 3
  for round in $(seq "$rounds"); do
    hyperfine -i -N --style none --warmup "$warmup" --runs "$group_runs" \
      --export-json "$name.$round.json" "$@" >"$name.log" 2>&1 ||
      { cat "$name.log" >&2; exit 1; }
  done
  python3 - "$name" "$rounds" >>times.tsv <<'EOF'
import json, statistics, sys
name, rounds = sys.argv[1], int(sys.argv[2])
medians = {}
for r in range(1, rounds + 1):
    for k, res in enumerate(json.load(open(f"{name}.{r}.json"))["results"]):
        medians.setdefault(k, []).append(res["median"] * 1000)
for k, m in sorted(medians.items()):
    print(f"{name}\t{k}\t{statistics.median(m):.1f}")
EOF
}

echo "Timing the unknown words of the text ($rounds rounds of $runs runs)"
time_group unknown 1 "$runs" \
  "sh -c '$trielook --unknown X.TRI text.txt >/dev/null'" \
  "sh -c 'aspell list -d en_US <text.txt >/dev/null'" \
  "sh -c 'hunspell -d en_US -l text.txt >/dev/null'"
echo "Timing the suggestions for the misspellings"
time_group suggest 1 "$runs" \
  "sh -c '$trielook --suggest X.TRI <misspelled.txt >/dev/null'" \
  "sh -c 'aspell -a -d en_US <misspelled.ispell >/dev/null'"
echo "Timing hunspell -a (one run a round)"
time_group hunspell_a 0 1 "sh -c 'hunspell -d en_US -a <misspelled.ispell >/dev/null'"

ms() { awk -F'\t' -v n="$1" -v k="$2" '$1 == n && $2 == k { print $3 }' times.tsv; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# --- What each one finds and suggests ----------------------------------------
set +e
"$trielook" --unknown X.TRI text.txt >unknown.trielook
"$trielook" --suggest X.TRI <misspelled.txt >suggest.trielook
set -e
aspell list -d en_US <text.txt >unknown.aspell
hunspell -d en_US -l text.txt >unknown.hunspell
aspell -a -d en_US <misspelled.ispell >suggest.aspell
hunspell -d en_US -a <misspelled.ispell >suggest.hunspell
distinct() { sort -u "$1" | wc -l; }
distinct_folded() { tr 'A-Z' 'a-z' <"$1" | sort -u | wc -l; }
score=$(python3 "$here/spell_score.py" misspelled.tsv \
  "trielook --suggest=trielook:suggest.trielook" \
  "aspell -a=ispell:suggest.aspell" "hunspell -a=ispell:suggest.hunspell")

# --- Report ------------------------------------------------------------------
t_unknown=$(ms unknown 0); a_list=$(ms unknown 1); h_list=$(ms unknown 2)
t_suggest=$(ms suggest 0); a_a=$(ms suggest 1); h_a=$(ms hunspell_a 0)
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
section=$work/section.md
{
  echo "## trielook as a spell checker"
  echo
  echo "Produced by \`bench/spell.sh\` (this section only; the rest of the file is"
  echo "\`bench/run.sh\`'s): hyperfine in $rounds rounds of 1 warm-up run and $runs timed runs"
  echo "per command (\`hunspell -a\`: 1 run a round, no warm-up); a time is the median of the round"
  echo "medians, in ms, of the command run through \`sh -c\` with its output to /dev/null."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Machine: $(nproc) cores, load average before the run: $load_before"
  echo "- trielook: commit $commit; the trie file: \`triemill X -o\` on american-english"
  echo "  ($(dpkg-query -W -f '${Version}' wamerican 2>/dev/null || echo '?')), $(wc -c <X.TRI) bytes"
  echo "- Peers: aspell $(dpkg-query -W -f '${Version}' aspell 2>/dev/null || echo '?') with aspell-en" \
       "$(dpkg-query -W -f '${Version}' aspell-en 2>/dev/null || echo '?'); hunspell" \
       "$(dpkg-query -W -f '${Version}' hunspell 2>/dev/null || echo '?') with hunspell-en-us" \
       "$(dpkg-query -W -f '${Version}' hunspell-en-us 2>/dev/null || echo '?'); both \`-d en_US\`"
  echo "- Inputs from \`bench/spell_data.py\` (seeded): a text of $text_bytes bytes, $text_words words"
  echo "  (runs of letters and apostrophes), and 1,000 misspellings, each a word of"
  echo "  american-english with one edit (four in five) or two: an insertion,"
  echo "  deletion, substitution or exchange of neighbours, never a word of the list"
  echo
  echo "*x* is the peer's time divided by trielook's (above 1: trielook is faster)."
  echo
  echo "| task | trielook | aspell | hunspell |"
  echo "|---|---:|---:|---:|"
  echo "| unknown words of the text (\`--unknown\`, \`aspell list\`, \`hunspell -l\`) | $t_unknown |" \
       "$a_list ($(ratio "$a_list" "$t_unknown")x) | $h_list ($(ratio "$h_list" "$t_unknown")x) |"
  echo "| suggestions for the 1,000 misspellings (\`--suggest\`, \`aspell -a\`, \`hunspell -a\`) |" \
       "$t_suggest | $a_a ($(ratio "$a_a" "$t_suggest")x) | $h_a ($(ratio "$h_a" "$t_suggest")x) |"
  echo
  echo "Distinct words reported as unknown in the text (each checker has its own"
  echo "dictionary: aspell's and hunspell's en_US are not american-english, and they"
  echo "print every occurrence, counted here once; trielook's count is its output):"
  echo "trielook $(wc -l <unknown.trielook), aspell $(distinct unknown.aspell)" \
       "($(distinct_folded unknown.aspell) with capitals folded), hunspell $(distinct unknown.hunspell)" \
       "($(distinct_folded unknown.hunspell) folded)."
  echo
  echo "The word each misspelling was made from, among the suggestions (capitals"
  echo "folded): *accepted* counts misspellings the checker took for words, *first*"
  echo "those whose first suggestion is the word, *mean given* the suggestions per"
  echo "rejected word (trielook gives at most 8, likeliest first by the costs its manual"
  echo "gives; aspell and hunspell rank by their own measures)."
  echo
  echo "| checker | accepted | no suggestion | first | among first 8 | among all | mean given |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  echo "$score"
  echo
  echo "Read the rates with this in mind: the misspellings are made from words of"
  echo "american-english, the very list trielook's file holds, and each is one or two"
  echo "random edits from its word, within the distance \`--suggest\` searches; aspell's"
  echo "and hunspell's en_US lists are not american-english. Real misspellings are in the"
  echo "section \"Suggestion quality\" (\`bench/spell_quality.sh\`)."
} >"$section"

# Replace the section in RESULTS.md, or add it at the end.
python3 "$here/results_section.py" "$out_dir/RESULTS.md" "$section"
