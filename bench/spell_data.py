#!/usr/bin/env python3
"""Makes the inputs of bench/spell.sh, the same on every run (seeded):

  text.txt        about 1 MB of English-like text: sentences of words drawn
                  from the word list with a Zipf-like frequency, the most
                  common English words most often, a few possessives
                  ('s), capitals at sentence
                  starts, commas, full stops, numbers, a few words of a
                  larger list and a few misspelled words; lines of at most
                  72 bytes, paragraphs apart by an empty line.
  misspelled.txt  1,000 misspellings, one a line.
  misspelled.tsv  each misspelling, a tab and the word it was made from.

A misspelling is a word of the list (lower-case a-z only, 4 to 12 letters)
with one edit (four in five of them) or two: an insertion, a deletion, a
substitution of a letter a-z, or an exchange of two neighbouring letters.
It is never itself a word of the list.

Usage: spell_data.py LIST LARGER_LIST OUT_DIR
"""
import random
import sys

SEED = 13
TEXT_BYTES = 1_000_000
MISSPELLINGS = 1000
LINE_WIDTH = 72

# The most frequent words of English prose, in order; a third of the words
# of the text come from here.
COMMON = """the of and to a in is that it was for on are as with his they at be
this from have or by one had not but what all were when we there can an your
which their said if do will each about how up out them then she many some so
these would other into has more her two like him see time could no make than
first been its who now people my made over did down only way find use may
water long little very after words called just where most know get through
back much before go good new write our used me man too any day same right
look think also around another came come work three word must because does
part even place well such here take why things help put years different away
again off went old number great tell men say small every found still between
name should home big give air line set own under read last never us left end
along while might next sound below saw something thought both few those
always looked show large often together asked house don't world going want
school important until form food keep children feet land side without boy
once animals life enough took sometimes four head above kind began almost
live page got earth need far hand high year mother light parts country
father let night following picture being study second eyes soon times story
boys since white days ever paper hard near sentence better best across
during today others sure means knew it's try told young miles sun ways thing
whole hear example heard several change answer room sea against top turned
learn point city play toward five using himself usually""".split()


def read_words(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [line.rstrip("\n") for line in f if len(line.rstrip("\n")) >= 2]


def edit(rng, word):
    """One random edit of `word`."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    kind = rng.randrange(4)
    p = rng.randrange(len(word))
    if kind == 0:  # insertion
        p = rng.randrange(len(word) + 1)
        return word[:p] + rng.choice(letters) + word[p:]
    if kind == 1:  # deletion
        return word[:p] + word[p + 1:]
    if kind == 2:  # substitution
        c = rng.choice(letters.replace(word[p], ""))
        return word[:p] + c + word[p + 1:]
    if len(word) < 2:
        return word
    p = rng.randrange(len(word) - 1)  # exchange
    return word[:p] + word[p + 1] + word[p] + word[p + 2:]


def misspell(rng, word, known):
    """A misspelling of `word` that is not in `known`, or None."""
    for _ in range(20):
        wrong = edit(rng, word)
        if rng.random() < 0.2:
            wrong = edit(rng, wrong)
        if len(wrong) >= 3 and wrong.lower() not in known and wrong != word:
            return wrong
    return None


def main():
    list_path, larger_path, out_dir = sys.argv[1:4]
    rng = random.Random(SEED)
    words = read_words(list_path)
    known = {w.lower() for w in words}
    extra = sorted({w for w in read_words(larger_path) if w.lower() not in known})
    plain = [w for w in words if w.isascii() and w.isalpha() and w.islower()
             and 4 <= len(w) <= 12]

    # Ranks for a Zipf-like draw: the list without its possessives, in a
    # seeded order (a few words get their 's back when drawn).
    ranked = [w for w in words if not w.endswith("'s")]
    rng.shuffle(ranked)
    weights = [1.0 / (r + 10) for r in range(len(ranked))]
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)

    def draw_word():
        roll = rng.random()
        if roll < 0.33:
            return rng.choice(COMMON)
        if roll < 0.35:
            return rng.choice(extra)
        if roll < 0.36:
            return misspell(rng, rng.choice(plain), known) or "teh"
        if roll < 0.365:
            return str(rng.randrange(1, 2100))
        word = rng.choices(ranked, cum_weights=cumulative)[0]
        return word + "'s" if rng.random() < 0.03 else word

    paragraphs = []
    size = 0
    while size < TEXT_BYTES:
        sentences = []
        for _ in range(rng.randrange(2, 8)):
            n = rng.randrange(6, 26)
            tokens = [draw_word() for _ in range(n)]
            tokens[0] = tokens[0][:1].upper() + tokens[0][1:]
            for k in range(1, n - 1):
                if rng.random() < 0.07:
                    tokens[k] += ","
            sentences.append(" ".join(tokens) + rng.choice("...?!"))
        # Wrap to lines of at most LINE_WIDTH bytes.
        lines, line = [], ""
        for token in " ".join(sentences).split(" "):
            if line and len((line + " " + token).encode("utf-8", "surrogateescape")) > LINE_WIDTH:
                lines.append(line)
                line = token
            else:
                line = token if not line else line + " " + token
        lines.append(line)
        paragraph = "\n".join(lines) + "\n"
        paragraphs.append(paragraph)
        size += len(paragraph.encode("utf-8", "surrogateescape")) + 1
    text = "\n".join(paragraphs)

    pairs = []
    seen = set()
    while len(pairs) < MISSPELLINGS:
        intended = rng.choice(plain)
        wrong = misspell(rng, intended, known)
        if wrong is None or wrong in seen:
            continue
        seen.add(wrong)
        pairs.append((wrong, intended))

    with open(out_dir + "/text.txt", "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text)
    with open(out_dir + "/misspelled.txt", "w") as f:
        f.writelines(w + "\n" for w, _ in pairs)
    with open(out_dir + "/misspelled.tsv", "w") as f:
        f.writelines(w + "\t" + i + "\n" for w, i in pairs)


if __name__ == "__main__":
    main()
