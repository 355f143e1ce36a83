#!/usr/bin/env bash
# How often trielook --suggest, aspell -a and hunspell -a put the word
# meant first, and among their first 8 suggestions, on the same inputs:
#
#   bench/spell_quality.sh [--typos FILE] [--out DIR] [--runs N]
#
# 1. Real English misspellings: the lines "misspelling<TAB>word meant" of
#    FILE (default: ../shared/data/typos-en.tsv beside the repository,
#    read where it is) whose word is in Debian's american-english and whose
#    misspelling is not (bench/spell_quality.py english). The costs of
#    --suggest were tuned on the lines with an odd number; the lines with an
#    even number are held out. trielook answers both halves; the three
#    checkers answer a seeded sample of 4,000 held-out pairs.
# 2. Words typed without their diacritics: for each Debian list and its
#    code page, a seeded sample of 500 words with diacritics, stripped of
#    them (bench/spell_quality.py stripped); trielook --encoding=PAGE on
#    the list compiled with `triemill --large --encoding=PAGE
#    --skip-unencodable LIST -o`; aspell and hunspell on the same stripped
#    words in UTF-8, with their own dictionaries for the language.
# 3. Speed: hyperfine on 1,000 of the held-out misspellings, trielook
#    --suggest against aspell -a (--runs runs each, default 5).
# The figures replace the section "## Suggestion quality" of
# DIR/RESULTS.md (DIR is bench/ by default), or are added at its end.
# Everything runs in a scratch directory that is removed at the end.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
out_dir=$here
typos=$repo/../shared/data/typos-en.tsv
runs=5

while [ $# -gt 0 ]; do
  case $1 in
    --typos) typos=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --out) out_dir=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "spell_quality.sh: unknown argument '$1' (try --help)" >&2; exit 1 ;;
  esac
done
[ -r "$typos" ] || { echo "spell_quality.sh: cannot read $typos (give --typos FILE)" >&2; exit 1; }

# The languages: Debian list, code page, aspell dictionary, hunspell
# dictionary, Debian packages of the list and the dictionaries.
languages=(
  "french CP850 fr fr_FR wfrench aspell-fr hunspell-fr"
  "ngerman CP850 de_DE de_DE wngerman aspell-de hunspell-de-de"
  "polish CP852 pl pl_PL wpolish aspell-pl hunspell-pl"
  "spanish CP850 es es_ES wspanish aspell-es hunspell-es"
  "italian CP850 it it_IT witalian aspell-it hunspell-it"
  "bulgarian CP866 bg bg_BG wbulgarian aspell-bg hunspell-bg"
  "ukrainian CP866 uk uk_UA wukrainian aspell-uk hunspell-uk"
)
needs=(
  "cmake:cmake" "g++:g++" "hyperfine:hyperfine" "python3:python3"
  "aspell:aspell" "/usr/lib/aspell/en_US.multi:aspell-en"
  "hunspell:hunspell" "/usr/share/hunspell/en_US.dic:hunspell-en-us"
  "/usr/share/dict/american-english:wamerican"
)
for l in "${languages[@]}"; do
  read -r list page adict hdict wpkg apkg hpkg <<<"$l"
  needs+=("/usr/share/dict/$list:$wpkg" "/usr/lib/aspell/$adict.multi:$apkg"
          "/usr/share/hunspell/$hdict.dic:$hpkg")
done
. "$here/needs.sh"
ensure_needs spell_quality.sh "${needs[@]}"

build_release_tools "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/trielook-quality.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
quality() { (cd "$here" && python3 spell_quality.py "$@"); }
ispell_input() { cut -f1 "$1" | sed 's/^/^/'; }

# --- English ----------------------------------------------------------------
echo "English misspellings"
cp /usr/share/dict/american-english en.DIC
"$triemill" en -o >/dev/null 2>&1 </dev/null
quality english "$typos" /usr/share/dict/american-english "$work"
for half in odd even sample; do
  cut -f1 $half.tsv | "$trielook" --suggest en.TRI >$half.trielook || true
done
ispell_input sample.tsv | aspell -a -d en_US >sample.aspell
ispell_input sample.tsv | hunspell -d en_US -a >sample.hunspell
odd=$(quality score "$work/odd.tsv" "t=trielook:$work/odd.trielook")
even=$(quality score "$work/even.tsv" "t=trielook:$work/even.trielook")
IFS=$'\t' read -r s_t s_a s_h < <(quality score "$work/sample.tsv" \
  "t=trielook:$work/sample.trielook" "a=ispell:$work/sample.aspell" "h=ispell:$work/sample.hunspell")

# --- Diacritics -------------------------------------------------------------
rows=()
for l in "${languages[@]}"; do
  read -r list page adict hdict _ <<<"$l"
  echo "$list without diacritics"
  cp "/usr/share/dict/$list" "$list.DIC"
  "$triemill" --large --encoding="$page" --skip-unencodable "$list" -o >/dev/null 2>&1 </dev/null
  quality stripped "/usr/share/dict/$list" "$page" "$work/$list.tsv"
  cut -f1 "$list.tsv" | "$trielook" --encoding="$page" --suggest "$list.TRI" >"$list.trielook" || true
  ispell_input "$list.tsv" | aspell -a -d "$adict" --encoding=utf-8 >"$list.aspell"
  ispell_input "$list.tsv" | hunspell -d "$hdict" -i utf-8 -a >"$list.hunspell"
  IFS=$'\t' read -r t a h < <(quality score "$work/$list.tsv" "t=trielook:$work/$list.trielook" \
    "a=ispell:$work/$list.aspell" "h=ispell:$work/$list.hunspell")
  rows+=("| $(wc -l <"$list.tsv") $list words without diacritics, $page (aspell $adict, hunspell $hdict) | $t | $a | $h |")
done

# --- Speed ------------------------------------------------------------------
echo "Timing 1,000 held-out misspellings ($runs runs)"
head -1000 sample.tsv | cut -f1 >thousand.txt
sed 's/^/^/' thousand.txt >thousand.ispell
hyperfine -i -N --style none --warmup 1 --runs "$runs" --export-json speed.json \
  "sh -c '$trielook --suggest en.TRI <thousand.txt >/dev/null'" \
  "sh -c 'aspell -a -d en_US <thousand.ispell >/dev/null'" >speed.log 2>&1
read -r t_ms a_ms < <(python3 -c '
import json
r = json.load(open("speed.json"))["results"]
print(" ".join("%.1f" % (x["median"] * 1000) for x in r))')

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
section=$work/section.md
{
  echo "## Suggestion quality"
  echo
  echo "Produced by \`bench/spell_quality.sh\` (this section only). Each cell: the word meant"
  echo "is the first suggestion / among the first 8 (capitals folded), as a share of all the"
  echo "words given (a word a checker accepts counts as missed)."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); trielook: commit $commit"
  echo "- Peers: aspell $(dpkg-query -W -f '${Version}' aspell 2>/dev/null || echo '?')," \
       "hunspell $(dpkg-query -W -f '${Version}' hunspell 2>/dev/null || echo '?'), each with its own"
  echo "  dictionary for the language (not the Debian list trielook's file holds)"
  echo "- English: real misspellings from $(basename "$typos") whose word meant is in"
  echo "  american-english; the costs were tuned on the odd-numbered lines only"
  echo "- Diacritics: seeded samples of words of the Debian lists that have diacritics, that"
  echo "  the code page holds with and without them, and that are no word once stripped"
  echo
  echo "| test | trielook | aspell | hunspell |"
  echo "|---|---:|---:|---:|"
  echo "| $(wc -l <sample.tsv) held-out English misspellings (sample of the even lines) | $s_t | $s_a | $s_h |"
  echo "| all $(wc -l <even.tsv) held-out English misspellings (even lines) | $even | | |"
  echo "| all $(wc -l <odd.tsv) English misspellings tuned on (odd lines) | $odd | | |"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Speed, 1,000 of the held-out misspellings (hyperfine, median of $runs runs):"
  echo "\`trielook --suggest\` $t_ms ms, \`aspell -a\` $a_ms ms" \
       "($(awk -v a="$t_ms" -v b="$a_ms" 'BEGIN { printf "%.2f", a / b }') of aspell's time)."
} >"$section"

python3 "$here/results_section.py" "$out_dir/RESULTS.md" "$section"
