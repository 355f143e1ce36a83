#!/usr/bin/env python3
"""Makes the inputs of bench/spell_quality.sh and scores the answers.

  spell_quality.py english TYPOS.TSV LIST OUT_DIR
      From a file of real misspellings ("misspelling<TAB>intended word"
      lines, '#' lines skipped), the pairs whose intended word is in LIST
      and whose misspelling is not (capitals folded), split by the number
      of their line in TYPOS.TSV: odd.tsv (the lines the costs of
      --suggest were tuned on), even.tsv (held out), and sample.tsv, a
      seeded sample of SAMPLE of the held-out pairs for the slower peers.

  spell_quality.py stripped LIST ENCODING OUT.tsv
      A seeded sample of WORDS words of LIST (UTF-8) that have diacritics,
      that ENCODING can hold with and without their diacritics, and that
      are no longer words of LIST (capitals folded) once their diacritics
      are taken out: "stripped<TAB>word" lines. A letter
      loses its diacritics by its Unicode decomposition (marks dropped),
      or, when it has none, by its name ("LATIN SMALL LETTER L WITH
      STROKE" becomes "LATIN SMALL LETTER L").

  spell_quality.py score PAIRS.tsv NAME=FORMAT:OUTPUT...
      One Markdown cell pair "first | among first 8" per checker, as
      percentages of the pairs, tab-separated (FORMAT as in spell_score.py).
"""
import random
import sys
import unicodedata

import spell_score

SEED = 21
SAMPLE = 4000
WORDS = 500


def read_list(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def english(typos, list_path, out_dir):
    words = set(read_list(list_path))
    folded = {w.lower() for w in words}
    halves = {0: [], 1: []}
    with open(typos, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            if line.startswith("#"):
                continue
            wrong, intended = line.rstrip("\n").split("\t")
            if intended in words and wrong.lower() not in folded:
                halves[number % 2].append((wrong, intended))
    for name, pairs in (("odd", halves[1]), ("even", halves[0])):
        write_pairs(f"{out_dir}/{name}.tsv", pairs)
    rng = random.Random(SEED)
    write_pairs(f"{out_dir}/sample.tsv", rng.sample(halves[0], min(SAMPLE, len(halves[0]))))


def base_letter(c):
    """`c` without its diacritics, or None when it has none to lose."""
    decomposed = unicodedata.normalize("NFD", c)
    plain = "".join(x for x in decomposed if not unicodedata.combining(x))
    if plain != c:
        return plain
    name = unicodedata.name(c, "")
    if " WITH " in name:
        try:
            return unicodedata.lookup(name.split(" WITH ")[0])
        except KeyError:
            return None
    return None


def strip(word):
    return "".join(base_letter(c) or c for c in word)


def stripped(list_path, encoding, out_path):
    words = read_list(list_path)
    known = {w.lower() for w in words}
    found = []
    for w in words:
        try:
            w.encode(encoding)
        except UnicodeError:
            continue
        s = strip(w)
        try:
            s.encode(encoding)
        except UnicodeError:
            continue  # not to be typed for this code page (CP866 has "ї" but no "і")
        if s != w and s.lower() not in known:
            found.append((s, w))
    rng = random.Random(SEED)
    write_pairs(out_path, rng.sample(found, min(WORDS, len(found))))


def write_pairs(path, pairs):
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.writelines(f"{w}\t{i}\n" for w, i in pairs)


def score(pairs_path, outputs):
    with open(pairs_path, encoding="utf-8", errors="surrogateescape") as f:
        pairs = [line.rstrip("\n").split("\t") for line in f]
    cells = []
    for output in outputs:
        name, rest = output.split("=", 1)
        fmt, path = rest.split(":", 1)
        if fmt == "trielook":
            results = spell_score.trielook_results(path)
        else:
            results = spell_score.ispell_results(path)
        if len(results) != len(pairs):
            sys.exit(f"spell_quality.py: {name}: {len(results)} results for {len(pairs)} words")
        first = top8 = 0
        for (_, intended), r in zip(pairs, results):
            folded = [s.lower() for s in (r or [])]
            first += folded[:1] == [intended.lower()]
            top8 += intended.lower() in folded[:8]
        n = len(pairs)
        cells.append(f"{100.0 * first / n:.1f} % / {100.0 * top8 / n:.1f} %")
    print("\t".join(cells))


def main():
    command = sys.argv[1]
    if command == "english":
        english(*sys.argv[2:5])
    elif command == "stripped":
        stripped(*sys.argv[2:5])
    elif command == "score":
        score(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
