#!/usr/bin/python3
"""Writes a text of N words, one a line, drawn by a Zipf law (the word of
rank r with weight 1/r, the ranks given to the words in a shuffled order),
all from a fixed seed, so that a given command line always writes the same
bytes: the input of bench/results/parallel-build.md.

  /usr/bin/python3 bench/zipf-text.py N [-o FILE] [--seed S]
                   [--words FILE | --synthetic K]

The vocabulary is the words of --words (default /usr/share/dict/words, each
once, in file order), or with --synthetic K that many distinct made-up words
of 2 to 14 lowercase letters, for a text with more distinct words than a
word list holds.
"""
import argparse
import itertools
import random
import sys

WORDS = "/usr/share/dict/words"


def word_list(path):
    with open(path, "rb") as f:
        words = [line.rstrip(b"\n") for line in f]
    return list(dict.fromkeys(w for w in words if w))


def synthetic(count, rng):
    letters = b"abcdefghijklmnopqrstuvwxyz"
    words = set()
    while len(words) < count:
        length = rng.randint(2, 14)
        words.add(bytes(rng.choice(letters) for _ in range(length)))
    return sorted(words)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("count", type=int, help="the number of words")
    parser.add_argument("-o", "--output", help="the file (default stdout)")
    parser.add_argument("--seed", type=int, default=20261226)
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--words", default=WORDS)
    source.add_argument("--synthetic", type=int, metavar="K")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    ranked = synthetic(args.synthetic, rng) if args.synthetic else word_list(
        args.words)
    if not ranked:
        sys.exit("zipf-text.py: the vocabulary is empty")
    rng.shuffle(ranked)
    cumulative = list(
        itertools.accumulate(1.0 / r for r in range(1, len(ranked) + 1)))

    out = open(args.output, "wb") if args.output else sys.stdout.buffer
    with out:
        left = args.count
        while left > 0:  # in slices, so memory stays small for any N
            step = min(left, 1 << 20)
            out.write(b"\n".join(
                rng.choices(ranked, cum_weights=cumulative, k=step)) + b"\n")
            left -= step


if __name__ == "__main__":
    main()
