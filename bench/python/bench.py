#!/usr/bin/python3
"""The Python package against Python's own containers and the tries Debian
packages for Python (python3-datrie, python3-marisa, python3-pygtrie), in
one run: each figure is the median of 5 rounds, and each ratio is the
tree's median over the peer's, measured in the same run (below 1.00x the
tree is faster). A peer that is not installed is left out with a note.

  /usr/bin/python3 bench/python/bench.py [--out FILE.md] [--quick]

It imports stringtree as installed, or from the build folder given by
PYTHONPATH (build/python/python, say). --quick draws fewer words, for a
check that the script runs; its figures are not the ones to keep.
"""
import argparse
import collections
import gc
import os
import platform
import random
import statistics
import sys
import tempfile
import time
import tracemalloc

import stringtree

try:
    import datrie
except ImportError:
    datrie = None
try:
    import marisa
except ImportError:
    marisa = None
try:
    import pygtrie
except ImportError:
    pygtrie = None

ROUNDS = 5
WORDS = "/usr/share/dict/words"


def median_time(work, rounds=ROUNDS, setup=None):
    """The median wall time of work() over rounds, each after setup()."""
    times = []
    for _ in range(rounds):
        argument = setup() if setup else None
        gc.collect()
        start = time.perf_counter()
        work(argument) if setup else work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def load_words():
    with open(WORDS, encoding="utf-8") as f:
        words = [line.rstrip("\n") for line in f if line.strip()]
    return list(dict.fromkeys(words))


def zipf_text(words, count, rng):
    """count words drawn by a Zipf law (weight 1/rank) over words in a
    random order of ranks, joined by spaces as a text."""
    ranked = words[:]
    rng.shuffle(ranked)
    weights = [1.0 / rank for rank in range(1, len(ranked) + 1)]
    return " ".join(rng.choices(ranked, weights=weights, k=count))


class Report:
    def __init__(self):
        self.lines = []

    def section(self, title, note=""):
        self.lines += ["", "## " + title, ""]
        if note:
            self.lines += [note, ""]
        self.lines += ["| measure | ratio | target | met |", "|---|---|---|---|"]

    def ratio(self, what, tree, peer, target, below=True):
        value = tree / peer
        met = value <= target if below else value >= target
        shown = "%.2fx" % value
        goal = ("<= %.1fx" if below else ">= %.1fx") % target
        self.lines.append("| %s | %s | %s | %s |" % (
            what, shown, goal, "yes" if met else "**no**"))
        print("%-60s %8s  (target %s)" % (what, shown, goal), flush=True)

    def row(self, what, shown, goal, met):
        self.lines.append("| %s | %s | %s | %s |" % (
            what, shown, goal, "yes" if met else "**no**"))
        print("%-60s %8s  (target %s)" % (what, shown, goal), flush=True)

    def missing(self, peer):
        self.lines.append("| %s | not installed | | |" % peer)
        print("%s is not installed: left out" % peer, flush=True)


def counting(report, text):
    """update(list) against collections.Counter(list) over a text's words,
    split afresh for every round as a program reading a text would."""
    report.section(
        "Counting a Zipf text with update(list)",
        "%s words drawn by a Zipf law from %s; memory is what the counted "
        "structure holds once the word list is gone (tracemalloc for Python "
        "objects, memory()['total_bytes'] for the tree)." % (
            format(len(text.split()), ","), WORDS))
    split = text.split
    counter = median_time(lambda words: collections.Counter(words),
                          setup=split)
    tree = median_time(lambda words: stringtree.Tree().update(words),
                       setup=split)
    report.ratio("time: Tree().update(words) / Counter(words)", tree,
                 counter, 2.0)

    def held(build):
        gc.collect()
        tracemalloc.start()
        before = tracemalloc.get_traced_memory()[0]
        words = split()
        made = build(words)
        del words
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
        tracemalloc.stop()
        return made, after - before

    _, counter_bytes = held(collections.Counter)

    def build_tree(words):
        t = stringtree.Tree()
        t.update(words)
        return t

    made, tree_python_bytes = held(build_tree)
    tree_bytes = tree_python_bytes + made.memory()["total_bytes"]
    report.ratio("memory: tree / Counter", tree_bytes, counter_bytes, 0.5)


def contains(container, queries):
    """A run of `key in container` over queries, every one present."""
    def run():
        found = 0
        for word in queries:
            if word in container:
                found += 1
        assert found == len(queries)
    return run


def membership(report, words, rng):
    """`key in t` over every word of the list, shuffled, all present."""
    report.section("`key in t` over the shuffled word list",
                   "%s lookups, every one a stored word; the tree "
                   "compacted after its fill, as the README recommends." %
                   format(len(words), ","))
    queries = words[:]
    rng.shuffle(queries)

    tree = stringtree.Tree(words)
    tree.compact()
    dictionary = dict.fromkeys(words, 1)
    tree_time = median_time(contains(tree, queries))
    report.ratio("Tree / dict", tree_time,
                 median_time(contains(dictionary, queries)),
                 2.5)
    if datrie is not None:
        trie = datrie.Trie("".join(sorted(set("".join(words)))))
        for word in words:
            trie[word] = 1
        report.ratio("Tree / datrie.Trie", tree_time,
                     median_time(contains(trie, queries)), 1.0)
    else:
        report.missing("datrie")
    if marisa is not None:
        trie = marisa_trie(words)
        report.ratio("Tree / marisa.Trie", tree_time,
                     median_time(marisa_lookups(trie, queries)), 1.0)
    else:
        report.missing("marisa")


def marisa_trie(words, path=None):
    keys = marisa.Keyset()
    for word in words:
        keys.push_back(word)
    trie = marisa.Trie()
    trie.build(keys)
    if path is None:
        return trie
    trie.save(path)
    mapped = marisa.Trie()
    mapped.mmap(path)
    return mapped


def marisa_lookups(trie, queries):
    """marisa's own way to look up, an Agent (the faster of its forms)."""
    agent = marisa.Agent()
    lookup = trie.lookup
    set_query = agent.set_query

    def run():
        found = 0
        for word in queries:
            set_query(word)
            if lookup(agent):
                found += 1
        assert found == len(queries)
    return run


def prefixes(report, words, rng, count):
    """keys(prefix) for prefixes of 3 to 6 characters of random words."""
    chosen = []
    while len(chosen) < count:
        word = rng.choice(words)
        length = rng.randint(3, 6)
        if len(word) > length:
            chosen.append(word[:length])
    report.section("keys(prefix)", "%s prefixes of 3-6 characters of random "
                   "words; every call returns the list of keys under it." %
                   format(count, ","))
    tree = stringtree.Tree(words)

    def run_tree():
        for prefix in chosen:
            tree.keys(prefix)
    tree_time = median_time(run_tree)
    if pygtrie is not None:
        trie = pygtrie.CharTrie.fromkeys(words, 1)

        def run_pygtrie():
            for prefix in chosen:
                list(trie.keys(prefix=prefix))
        report.ratio("speed-up over pygtrie.CharTrie (its time / Tree's)",
                     1.0, tree_time / median_time(run_pygtrie), 10.0,
                     below=False)
    else:
        report.missing("pygtrie")
    if datrie is not None:
        trie = datrie.Trie("".join(sorted(set("".join(words)))))
        for word in words:
            trie[word] = 1

        def run_datrie():
            for prefix in chosen:
                trie.keys(prefix)
        report.ratio("speed-up over datrie.Trie (its time / Tree's)", 1.0,
                     tree_time / median_time(run_datrie), 2.0, below=False)
    else:
        report.missing("datrie")


def snapshot(report, words, rng):
    """A snapshot of the word list: the time to open it, and lookups
    against marisa's trie of the same words mapped with mmap."""
    report.section("A snapshot of the word list",
                   "Opening maps the file and checks its header; lookups "
                   "are `key in snapshot` over the shuffled words.")
    queries = words[:]
    rng.shuffle(queries)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "words.tree")
        stringtree.Tree(words).save(path)
        opened = []

        def open_snapshot():
            opened.append(stringtree.Snapshot.open(path))
        open_time = median_time(open_snapshot)
        report.row("Snapshot.open: median time", "%.3f ms" % (open_time * 1e3),
                   "< 1 ms", open_time < 1e-3)
        mapped = opened[0]

        snapshot_time = median_time(contains(mapped, queries))
        if marisa is not None:
            marisa_path = os.path.join(folder, "words.marisa")
            marisa_trie(words, marisa_path)

            def open_marisa():
                marisa.Trie().mmap(marisa_path)
            report.ratio("Snapshot.open / marisa.Trie().mmap", open_time,
                         median_time(open_marisa), 1.0)
            trie = marisa.Trie()
            trie.mmap(marisa_path)
            report.ratio("lookups: Snapshot / marisa.Trie (mmap)",
                         snapshot_time,
                         median_time(marisa_lookups(trie, queries)), 0.7)
        else:
            report.missing("marisa")
        for each in opened:
            each.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", help="write the tables as Markdown here")
    parser.add_argument("--quick", action="store_true",
                        help="fewer words: a check that the script runs")
    arguments = parser.parse_args()
    rng = random.Random(27)
    words = load_words()
    text_words = 200_000 if arguments.quick else 2_000_000
    prefix_count = 1_000 if arguments.quick else 10_000
    report = Report()
    counting(report, zipf_text(words, text_words, rng))
    membership(report, words, rng)
    prefixes(report, words, rng, prefix_count)
    snapshot(report, words, rng)
    header = [
        "# The Python package against Python's containers and tries",
        "",
        "`%s%s` (medians of %d rounds; a ratio is the tree's median over "
        "the peer's in the same run; below 1.00x the tree is faster). "
        "Python %s, stringtree %s%s." % (
            "/usr/bin/python3 bench/python/bench.py",
            " --quick" if arguments.quick else "", ROUNDS,
            platform.python_version(), stringtree.__version__,
            ", datrie %s" % datrie.__version__ if datrie and hasattr(
                datrie, "__version__") else ""),
    ]
    if arguments.out:
        with open(arguments.out, "w", encoding="utf-8") as out:
            out.write("\n".join(header + report.lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
