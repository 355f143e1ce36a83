#!/usr/bin/env python3
"""Scores the suggestions of bench/spell.sh: how often the word a
misspelling was made from is among the suggestions of each checker.

Usage: spell_score.py MISSPELLED.TSV NAME=FORMAT:OUTPUT...

FORMAT is "trielook" (the lines of trielook --suggest: "WORD: ok",
"WORD:" or "WORD: a, b, ...") or "ispell" (the pipe protocol of aspell -a
and hunspell -a: a banner line, then for each input line one result per
word and an empty line; "*", "+" and "-" accept the word, "& WORD N OFF:
a, b" gives suggestions, "# WORD OFF" none). Words are compared with
capitals folded. Prints one Markdown table row per checker:

| checker | accepted | no suggestion | first | among first 8 | among all | mean given |
"""
import sys


def trielook_results(path):
    results = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            word, _, rest = line.rstrip("\n").partition(":")
            rest = rest.strip()
            if rest == "ok":
                results.append(None)
            else:
                results.append([s for s in rest.split(", ") if s])
    return results


def ispell_results(path):
    results = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")[1:]  # the banner
    group = []
    for line in lines:
        if line == "":
            if group:
                results.append(group[0])
            group = []
            continue
        group.append(line)
    parsed = []
    for r in results:
        if r[0] in "*+-":
            parsed.append(None)
        elif r[0] == "&":
            parsed.append(r.split(": ", 1)[1].split(", "))
        else:
            parsed.append([])
    return parsed


def main():
    pairs = []
    with open(sys.argv[1]) as f:
        for line in f:
            wrong, intended = line.rstrip("\n").split("\t")
            pairs.append((wrong, intended.lower()))
    for arg in sys.argv[2:]:
        name, rest = arg.split("=", 1)
        fmt, path = rest.split(":", 1)
        results = trielook_results(path) if fmt == "trielook" else ispell_results(path)
        if len(results) != len(pairs):
            sys.exit(f"spell_score.py: {name}: {len(results)} results for {len(pairs)} words")
        accepted = none = first = top8 = anywhere = given = 0
        for (_, intended), r in zip(pairs, results):
            if r is None:
                accepted += 1
                continue
            folded = [s.lower() for s in r]
            given += len(folded)
            if not folded:
                none += 1
            if folded[:1] == [intended]:
                first += 1
            if intended in folded[:8]:
                top8 += 1
            if intended in folded:
                anywhere += 1
        n = len(pairs)
        checked = n - accepted
        mean = given / checked if checked else 0.0

        def pct(k):
            return f"{k} ({100.0 * k / n:.1f}%)"

        print(f"| {name} | {accepted} | {none} | {pct(first)} | {pct(top8)} | {pct(anywhere)} "
              f"| {mean:.1f} |")


if __name__ == "__main__":
    main()
