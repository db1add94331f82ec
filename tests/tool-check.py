#!/usr/bin/env python3
"""Runs the stringtree tool's commands and holds every answer against a
model of the input: a Counter of the lines, the values file, the signed byte
order of a sorted tree and ASCII case folding.

  tests/tool-check.py TOOL VERSION GROUP

GROUP is one of the groups below; CTest runs each as a case of its own.
"""
import collections
import json
import os
import pty
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
WORDS = os.path.join(DATA, "tool-words.txt")
VALUES = os.path.join(DATA, "tool-values.tsv")
KEEP = "--crlf=keep"  # the words hold a line ending in '\r\n'; keep its '\r'
USAGE = b"usage: stringtree "
REPORT = re.compile(rb"stringtree: wrote (.*): (\d+) strings, (\d+) distinct, "
                    rb"(\d+) bytes(?:, merged from (\d+) runs)?, "
                    rb"\d+\.\d\d s\n")


class Model:
    """What a tree built from lines (and a values file) must answer."""

    def __init__(self, lines, values=()):
        self.counts = collections.Counter(lines)
        self.values = {}
        for text, value in values:
            self.counts.setdefault(text, 1)
            self.values[text] = value

    def sorted(self):  # signed byte order: 0x80..0xFF before 0x00..0x7F
        return sorted(self.counts, key=lambda s: bytes(b ^ 0x80 for b in s))

    def find(self, text, ignore_case=False):
        if not ignore_case:
            return self.counts.get(text, 0)
        return sum(count for stored, count in self.counts.items()
                   if stored.lower() == text.lower())

    def prefix(self, prefix, ignore_case=False, limit=None):
        fold = (lambda s: s.lower()) if ignore_case else (lambda s: s)
        found = [s for s in self.sorted() if fold(s).startswith(fold(prefix))]
        return found if limit is None else found[:limit]

    def longest(self, text, separator=None):
        def at_boundary(s):
            return (separator is None or len(s) == len(text) or
                    text[len(s):len(s) + 1] == separator or
                    s.endswith(separator))
        stored = [s for s in self.counts
                  if text.startswith(s) and at_boundary(s)]
        return max(stored, key=len) if stored else None

    def complete(self, prefix, top):
        under = [s for s in self.sorted() if s.startswith(prefix)]
        return sorted(under, key=lambda s: -self.counts[s])[:top]

    def near(self, text, edits, prefix=False, top=10,
             transpositions=False, ignore_case=False):
        def distance(a, b):
            if ignore_case:
                a, b = a.lower(), b.lower()
            d = [[i + j if i * j == 0 else 0 for j in range(len(b) + 1)]
                 for i in range(len(a) + 1)]
            for i in range(1, len(a) + 1):
                for j in range(1, len(b) + 1):
                    d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1,
                                  d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
                    if (transpositions and i > 1 and j > 1 and
                            a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]):
                        d[i][j] = min(d[i][j], d[i - 2][j - 2] + 1)
            return d[len(a)][len(b)]
        found = []
        for s in self.sorted():
            d = (min(distance(s[:i], text) for i in range(len(s) + 1))
                 if prefix else distance(s, text))
            if d <= edits:
                found.append((s, self.counts[s], d))
        if prefix:
            found = sorted(found, key=lambda row: -row[1])[:top]
        return found

    def dump(self):
        return b"".join(b"%s\t%d\t%d\n" % (s, self.counts[s],
                                          self.values.get(s, 0))
                        for s in self.sorted())


def lines_of(path):
    data = open(path, "rb").read()
    lines = data.split(b"\n")
    return lines[:-1] if data.endswith(b"\n") else lines


def values_of(path):
    return [(text, int(value)) for text, value in
            (line.rsplit(b"\t", 1) for line in lines_of(path))]


class Check:
    def __init__(self, tool, version, work):
        self.tool = tool
        self.version = version
        self.work = work
        self.failures = 0
        self.passed = 0

    def path(self, name):
        return os.path.join(self.work, name)

    def run(self, *args, stdin=b""):
        done = subprocess.run([self.tool] + [a if isinstance(a, bytes) else
                                             str(a) for a in args],
                              input=stdin, capture_output=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def expect(self, what, got, wanted):
        if got == wanted:
            self.passed += 1
            return True
        self.failures += 1
        print("FAILED: %s\n  got:    %r\n  wanted: %r" % (what, got, wanted))
        return False

    def answers(self, what, args, stdout, stdin=b""):
        """The command succeeds, prints stdout and nothing on stderr."""
        self.expect(what, self.run(*args, stdin=stdin), (0, stdout, b""))

    def fails(self, what, args, status, message, stdin=b"", stdout=b""):
        """The command fails with status after printing stdout, and its
        stderr begins "stringtree: " and holds message; bad usage ends with
        the usage line of the command, or the tool's without one."""
        code, out, err = self.run(*args, stdin=stdin)
        ok = code == status and out == stdout
        ok = ok and err.startswith(b"stringtree: ")
        ok = ok and message in err
        if status == 2:
            usage = USAGE
            if args and args[0] in COMMANDS:
                usage += args[0].encode() + b" "
            ok = ok and err.split(b"\n")[-2].startswith(usage)
        self.expect(what, (code, out, ok), (status, stdout, True))
        return err

    def strings(self, tree):
        """The strings the tree file holds, as stats counts them."""
        out = self.run("stats", tree)[1]
        return int(re.search(rb"^strings: (\d+)$", out, re.M).group(1))

    def build(self, name, *args, stdin=b""):
        """Builds the tree file name, which build reports on stderr: where
        it wrote, and as many bytes as the file holds."""
        out = self.path(name)
        code, stdout, err = self.run("build", *args, "-o", out, stdin=stdin)
        report = REPORT.fullmatch(err)
        self.expect("build %s %s" % (name, args),
                    (code, stdout, report and report.group(1),
                     report and int(report.group(4))),
                    (0, b"", out.encode(), os.path.getsize(out)
                     if os.path.exists(out) else None))
        return out


COMMANDS = ("build", "merge", "find", "prefix", "longest", "complete", "near",
            "dump", "stats", "verify")
MERGED = re.compile(rb"stringtree: wrote (.*): (\d+) inputs, (\d+) distinct "
                    rb"strings, (\d+) bytes, \d+\.\d\d s\n")


def words_tree(check):
    return check.build("words.tree", WORDS, "--values", VALUES, KEEP)


def built_again(check):
    return check.build("again.tree", WORDS, "--values", VALUES, KEEP)


def words_model():
    return Model(lines_of(WORDS), values_of(VALUES))


def group_build(check):
    model = words_model()
    built = words_tree(check)
    check.answers("dump after build", ["dump", built], model.dump())
    # Started with standard input closed, "-" is an error, not the next
    # file the tool opens (which would take descriptor 0).
    closed = subprocess.run([check.tool, "build", WORDS, KEEP, "-", "-o",
                             check.path("closed.tree")],
                            stdin=None, capture_output=True, timeout=60,
                            preexec_fn=lambda: os.close(0))
    check.expect("build from a closed standard input",
                 (closed.returncode, b"standard input" in closed.stderr,
                  os.path.exists(check.path("closed.tree"))), (1, True, False))
    stdin = open(WORDS, "rb").read()
    from_stdin = check.build("stdin.tree", "-", KEEP, stdin=stdin)
    check.answers("build from standard input", ["dump", from_stdin],
                  Model(lines_of(WORDS)).dump())
    twice = check.build("twice.tree", WORDS, KEEP, "-", "--values", VALUES,
                        stdin=stdin)
    check.answers("two inputs count every line of both", ["dump", twice],
                  Model(lines_of(WORDS) * 2, values_of(VALUES)).dump())
    lines = [b"a", b"x" * 200000, b"b" * 70000, b"a", b"x" * 200000, b"c"]
    long = check.build("long.tree", "-", stdin=b"\n".join(lines))
    check.answers("lines longer than a read", ["dump", long],
                  Model(lines).dump())
    # Unsorted: each new string goes to the front of its branch.
    unsorted = check.build("abc.tree", "--unsorted", "-",
                           stdin=b"a\nb\nc\nb\n")
    check.answers("--unsorted keeps the newest first", ["dump", unsorted],
                  b"c\t1\t0\nb\t2\t0\na\t1\t0\n")
    # A second build replaces the file.
    check.build("words.tree", "-", stdin=b"only\n")
    check.answers("a build replaces OUT", ["dump", built], b"only\t1\t0\n")
    bad_lines = [
        (b"a\nb\x00c\nd\n", [], b"standard input:2: a string cannot hold "
                                b"a NUL byte"),
        (b"tree\t7\ntree 8\n", ["--values", "-"], b"standard input:2: no tab"),
        (b"tree\t4294967296\n", ["--values", "-"],
         b"standard input:1: the value '4294967296' is not a whole number"),
        (b"tree\t-1\n", ["--values", "-"], b"standard input:1: the value"),
    ]
    for stdin, options, message in bad_lines:
        out = check.path("bad.tree")
        inputs = [] if options else ["-"]
        check.fails("bad line %r" % stdin,
                    ["build", *inputs, *options, "-o", out], 1, message,
                    stdin=stdin)
        check.expect("no file after a failed build %r" % stdin,
                     os.path.exists(out), False)
    # The report counts every line read and the distinct strings;
    # --quiet says nothing.
    code, _, err = check.run("build", WORDS, KEEP, "--values", VALUES, "-o",
                             check.path("counted.tree"))
    report = REPORT.fullmatch(err)
    check.expect("the report's counts",
                 (code, report and (int(report.group(2)),
                                    int(report.group(3)))),
                 (0, (len(lines_of(WORDS)) + len(
                     [t for t, _ in values_of(VALUES)
                      if t not in lines_of(WORDS)]), len(model.counts))))
    check.answers("--quiet", ["build", WORDS, KEEP, "-q", "-o",
                              check.path("quiet.tree")], b"")
    # -o - writes the same bytes to standard output, but not to a terminal.
    code, out, err = check.run("build", WORDS, KEEP, "--values", VALUES, "-o", "-")
    report = REPORT.fullmatch(err)
    check.expect("build -o -", (code, out, report and report.group(1)),
                 (0, open(built_again(check), "rb").read(),
                  b"standard output"))
    master, slave = pty.openpty()
    done = subprocess.run([check.tool, "build", WORDS, KEEP, "-o", "-"],
                          stdout=slave, stderr=subprocess.PIPE, timeout=60)
    os.close(slave)
    os.close(master)
    check.expect("build -o - onto a terminal",
                 (done.returncode, b"is a terminal" in done.stderr), (1, True))
    # Started with standard output closed, an answer is an error, not a
    # write to the /dev/null that keeps the descriptor's number.
    for args, status in [(["build", "-q", "-", "-o", "-"], 1),
                         (["find", built, "tree"], 1),
                         (["build", "-q", "-", "-o", check.path("c.tree")], 0)]:
        closed = subprocess.run([check.tool, *args], input=b"tree\n",
                                stdout=None, stderr=subprocess.PIPE,
                                timeout=60, preexec_fn=lambda: os.close(1))
        check.expect("%s with standard output closed" % args,
                     (closed.returncode, closed.returncode == 0 or
                      b"standard output: Bad file descriptor" in
                      closed.stderr), (status, True))
    # /dev/stdout on a pipe is no file to replace.
    code, out, err = check.run("build", "-q", "-", "-o", "/dev/stdout",
                               stdin=b"tree\n")
    check.expect("-o /dev/stdout onto a pipe",
                 (code, b"saving over /dev/stdout: not a regular file" in err),
                 (1, True))
    check.fails("'-' named twice", ["build", "-", "--values", "-", "-o",
                                    check.path("twice-dash.tree")], 2,
                b"standard input ('-') is named more than once")
    blank = check.build("blank.tree", "--values", "-",
                        stdin=b"tree\t7\n\ntrie\t3\n\n")
    check.answers("blank lines in values are skipped", ["dump", blank],
                  b"tree\t1\t7\ntrie\t1\t3\n")
    check.fails("a value's control byte is shown", [
        "build", "--values", "-", "--crlf", "keep", "-o",
        check.path("cr.tree")], 1, b"the value '7\\r' is not a whole number",
        stdin=b"tree\t7\r\n")
    missing = check.path("missing.txt")
    check.fails("missing input", ["build", missing, "-o", check.path("m")],
                1, missing.encode() + b": No such file or directory")
    check.fails("OUT in a missing folder",
                ["build", WORDS, KEEP, "-o", check.path("no/such.tree")], 1,
                check.path("no/such.tree").encode())


def merge_text():
    """The tool's words and 3,000 lines drawn from 400 words over a small
    alphabet, the first words far more often than the last."""
    rnd = random.Random(5)
    pool = [bytes(rnd.choice(b"abcd\xe9") for _ in range(rnd.randrange(9)))
            for _ in range(400)]
    drawn = [pool[min(int(rnd.paretovariate(0.8)) - 1, len(pool) - 1)]
             for _ in range(3000)]
    return lines_of(WORDS) + drawn


def write_lines(check, name, lines):
    path = check.path(name)
    open(path, "wb").write(b"".join(line + b"\n" for line in lines))
    return path


def shard_files(check, lines, shards, values):
    """Each shard's text, built into a tree file of its own: with values,
    each string of a shard given a value in a values file of the shard."""
    size = -(-len(lines) // shards)
    rnd = random.Random(shards)
    trees, value_files = [], []
    for i in range(shards):
        part = lines[i * size:(i + 1) * size]
        text = write_lines(check, "shard%d.txt" % i, part)
        args = [text, KEEP]
        if values:
            value_files.append(write_lines(
                check, "shard%d.tsv" % i,
                [b"%s\t%d" % (line, rnd.randrange(2 ** 32))
                 for line in sorted(set(part))]))
            args += ["--values", value_files[-1]]
        trees.append(check.build("shard%d.tree" % i, *args))
    return trees, value_files


def merged(check, inputs, name="merged.tree"):
    """Merges inputs into name; the report says what it wrote."""
    out = check.path(name)
    code, stdout, err = check.run("merge", *inputs, "-o", out)
    report = MERGED.fullmatch(err)
    check.expect("merge %s" % [os.path.basename(i) for i in inputs],
                 (code, stdout, report and report.groups()),
                 (0, b"", (out.encode(), b"%d" % len(inputs),
                           b"%d" % check.strings(out),
                           b"%d" % os.path.getsize(out))
                  if os.path.exists(out) else None))
    return out


def group_merge(check):
    lines = merge_text()
    # The files of shards merge into the file of the whole text.
    for shards in (2, 3):
        for values in (False, True):
            trees, value_files = shard_files(check, lines, shards, values)
            args = [write_lines(check, "whole.txt", lines), KEEP]
            if values:
                whole_values = b"".join(open(f, "rb").read()
                                        for f in value_files)
                args += ["--values", "-"]
            else:
                whole_values = b""
            whole = check.build("whole.tree", *args, stdin=whole_values)
            out = merged(check, trees)
            check.expect("%d shards%s merge into the whole text's file" %
                         (shards, " with values" if values else ""),
                         open(out, "rb").read(), open(whole, "rb").read())
    trees, _ = shard_files(check, lines, 2, True)
    one = merged(check, trees[:1], "one.tree")
    check.expect("one input comes out as it went in",
                 open(one, "rb").read(), open(trees[0], "rb").read())
    twice = merged(check, [trees[0], trees[0]], "twice.tree")
    half = lines[:-(-len(lines) // 2)]
    model = Model(half * 2, values_of(check.path("shard0.tsv")))
    check.answers("an input given twice counts twice", ["dump", twice],
                  model.dump())
    # OUT is replaced as a build replaces it, so it may be an input.
    again = check.build("again.tree", check.path("shard1.txt"), KEEP,
                        "--values", check.path("shard1.tsv"))
    merged(check, [trees[0], again], "again.tree")
    check.expect("OUT may be an INPUT", open(again, "rb").read(),
                 open(merged(check, trees), "rb").read())
    check.answers("--quiet", ["merge", "-q", *trees, "-o",
                              check.path("quiet.tree")], b"")

    # Refused inputs: nothing is written, an OUT that was there stays.
    nodes = [s.split() for s in stats_of(check, trees[1])["section"]
             if s.startswith("nodes ")][0]
    middle = int(nodes[2]) + int(nodes[4]) // 2

    def flip(data):
        data[middle] ^= 0x20

    flipped = damaged(check, trees[1], "flipped.tree", flip)
    unsorted = check.build("unsorted.tree", "--unsorted", "-",
                           stdin=b"b\na\n")
    out = check.path("refused.tree")
    for inputs, message in [
            ([trees[0], flipped], flipped.encode() + b": tree file: "
                                  b"checksum mismatch"),
            ([trees[0], check.path("shard0.txt")],
             check.path("shard0.txt").encode() + b": tree file: "),
            ([trees[0], unsorted], unsorted.encode() +
             b": saved with sorting off; only sorted tree files merge"),
            ([unsorted, unsorted], unsorted.encode() + b": saved with "
                                                       b"sorting off"),
            ([trees[0], check.path("none.tree")],
             check.path("none.tree").encode() +
             b": No such file or directory")]:
        for before in (None, b"old"):
            if before is None and os.path.exists(out):
                os.remove(out)
            if before is not None:
                open(out, "wb").write(before)
            listed = sorted(os.listdir(check.work))
            check.fails("merge %s" % [os.path.basename(i) for i in inputs],
                        ["merge", *inputs, "-o", out], 1, message)
            check.expect("nothing written after %s" % message,
                         (open(out, "rb").read() if os.path.exists(out)
                          else None, sorted(os.listdir(check.work))),
                         (before, listed))
    for args, message in [
            (["merge", trees[0]], b"merge needs -o OUT"),
            (["merge", "-o", out], b"merge needs an INPUT"),
            (["merge", trees[0], "-o", "-"], b"-o - is not taken"),
            (["merge", trees[0], "-o", out, "--values", "x"],
             b"unrecognized option")]:
        check.fails("bad usage %s" % args, args, 2, message)


def mixed_text(count, seed):
    """count lines of every kind a parallel build deals: repeats, empty
    lines, first bytes 0x01..0xFF, now and then a long line."""
    rng = random.Random(seed)
    byte = [b for b in range(1, 256) if b not in (10, 13)]
    common = [bytes([b]) + b"w%d" % (b % 7) for b in byte]
    lines = []
    for i in range(count):
        pick = rng.random()
        if pick < 0.02:
            lines.append(b"")
        elif pick < 0.5:
            lines.append(rng.choice(common))
        else:
            lines.append(bytes(rng.choice(byte)
                               for _ in range(1 + rng.randrange(12))))
        if i % 9973 == 0:
            lines.append(b"L" * rng.randrange(70000, 300000))
    return lines


def group_jobs(check):
    """-j N gives the very bytes of -j 1, whatever the input; a bad line
    fails the same way on any number of threads; --unsorted builds on one
    thread, so it keeps the order of one."""
    text = b"\n".join(mixed_text(120000, 7)) + b"\n"  # past one sample
    big = check.path("mixed.txt")
    with open(big, "wb") as f:
        f.write(text)
    words = open(WORDS, "rb").read()
    # Paths that all begin alike, some ending inside what the rest share: the
    # lines are dealt by a byte past the first.
    paths = b"".join(b"/usr/%s/%d\n" % (part, i % 700)
                     for i in range(90000)
                     for part in (b"lib", b"share", b"bin")[i % 3:i % 3 + 1])
    paths += b"/usr\n/usr/\n/\n\n"
    cases = [  # (name, build arguments, standard input)
        ("paths with a shared beginning", ["-"], paths),
        ("words with repeats", [WORDS, KEEP], b""),
        ("words and values", [WORDS, KEEP, "--values", VALUES], b""),
        ("mixed text", [big], b""),
        ("mixed text from standard input", ["-"], text),
        ("two inputs", [big, "-", KEEP], words),
        ("values alone", ["--values", VALUES], b""),
        ("unsorted", ["--unsorted", "-"], b"b\nab\n\xe9\nb\n\na\nzz\n"),
        ("unsorted mixed text", ["--unsorted", big], b""),
    ]
    for name, args, stdin in cases:
        files = {}
        for jobs in (1, 3, 4):
            code, out, err = check.run("build", *args, "-j", jobs, "-q",
                                       "-o", "-", stdin=stdin)
            check.expect("%s -j %d builds" % (name, jobs), (code, err),
                         (0, b""))
            files[jobs] = out
        check.expect("%s: -j 3 and -j 4 write the bytes of -j 1" % name,
                     (files[3] == files[1], files[4] == files[1]),
                     (True, True))
    built = check.build("mixed.tree", big, "--jobs", "4")
    check.answers("-j 4 counts every line", ["dump", built],
                  Model(lines_of(big)).dump())
    check.answers("--unsorted -j 4 keeps the newest first",
                  ["dump", check.build("abc.tree", "--unsorted", "-j", "4",
                                       "-", stdin=b"a\nb\nc\nb\n")],
                  b"c\t1\t0\nb\t2\t0\na\t1\t0\n")
    late = len(lines_of(big)) + 1  # the first line of standard input
    bad = [  # (name, build arguments, standard input, message)
        ("a NUL in the sample", ["-"], b"a\nb\x00c\n" + text,
         b"standard input:2: a string cannot hold a NUL byte"),
        ("a NUL after the sample", ["-"], text + b"\xffx\x00\n",
         b"standard input:%d: a string cannot hold" % late),
        ("a CRLF line after the sample", [big, "-"], b"tree\r\ntrie\n",
         b"standard input:1: the line ends in '\\r'"),
        ("a missing second input", [big, check.path("missing.txt")], b"",
         b"missing.txt: No such file or directory"),
        ("a bad value", [big, "--values", "-"], b"tree\tx\n",
         b"standard input:1: the value 'x' is not a whole number"),
    ]
    for name, args, stdin, message in bad:
        failed = {}
        for jobs in (1, 4):
            out = check.path("bad-%d.tree" % jobs)
            failed[jobs] = check.fails(
                "%s, -j %d" % (name, jobs),
                ["build", *args, "-j", jobs, "-o", out], 1, message,
                stdin=stdin)
            check.expect("%s, -j %d: no file" % (name, jobs),
                         os.path.exists(out), False)
        check.expect("%s: -j 4 says what -j 1 says" % name, failed[4],
                     failed[1])


def spilling_text(check):
    """A text whose tree passes the least --memory's share more than once:
    600,000 random strings, most of them distinct, some repeated."""
    rng = random.Random(11)
    lines = [b"%x" % rng.getrandbits(4 * (30 + rng.randrange(40)))
             for _ in range(500000)]
    lines += [rng.choice(lines) for _ in range(100000)] + [b""]
    rng.shuffle(lines)
    path = check.path("spilling.txt")
    with open(path, "wb") as f:
        f.write(b"\n".join(lines) + b"\n")
    return path


def group_memory(check):
    """--memory: a build past its bound writes runs and merges them into the
    very file of a build without one, on any number of threads; the runs
    have no names, so none is left however the build ends."""
    text = spilling_text(check)
    whole = open(check.build("whole.tree", text, "-j", "1", "--memory", "1T"),
                 "rb").read()
    runs = check.path("runs")
    os.mkdir(runs)
    for jobs in (1, 3):
        args = ["build", text, "-j", jobs, "--memory", "64M", "-T", runs]
        code, out, err = check.run(*args, "-o", "-")
        report = REPORT.fullmatch(err)
        check.expect("--memory 64M -j %d: the bytes of an unbounded build, "
                     "merged from runs" % jobs,
                     (code, out == whole, report is not None and
                      report.group(5) is not None and
                      int(report.group(5)) >= 2, int(report.group(3))
                      if report else None),
                     (0, True, True, len(set(lines_of(text)))))
        out = check.path("bounded-%d.tree" % jobs)
        check.expect("--memory 64M -j %d to a file" % jobs,
                     (check.run(*args, "-q", "-o", out)[0],
                      open(out, "rb").read() == whole), (0, True))
    check.expect("no run file left", os.listdir(runs), [])
    # Interrupted while it counts, after its first run: no run file is
    # left, and no OUT.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
        out = check.path("interrupted.tree")
        build = subprocess.Popen(
            [check.tool, "build", "-", "-j", "1", "--memory", "64M", "-T",
             runs, "--progress", "-o", out], stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        build.stdin.write(open(text, "rb").read())
        build.stdin.flush()  # and left open: the build waits for more
        said = b""
        deadline = time.time() + 60
        while b"writing run 1" not in said and time.time() < deadline:
            ready, _, _ = select.select([build.stderr], [], [], 1)
            if ready:
                said += os.read(build.stderr.fileno(), 65536)
        during = os.listdir(runs)
        build.send_signal(sig)
        build.wait(timeout=60)
        build.stdin.close()
        build.stderr.close()
        check.expect("%s after a run: no run file, during or after, and no "
                     "OUT" % signal.Signals(sig).name,
                     (b"writing run 1" in said, during, os.listdir(runs),
                      os.path.exists(out), build.returncode), (True, [], [],
                                                              False, -sig))
    bad = [  # (arguments, status, message)
        (["--memory", "63M"], 2, b"--memory needs at least 64M, not 63M"),
        (["--memory", "12X"], 2, b"--memory needs a size: a whole number of "
                                 b"bytes, or of K, M, G or T, not '12X'"),
        (["--memory", "1G", "--values", VALUES], 2,
         b"--memory bounds a sorted count: it is not taken with --values"),
        (["--memory", "1G", "--unsorted"], 2,
         b"--memory bounds a sorted count: it is not taken with --unsorted"),
        (["--memory", "64M", "-T", check.path("missing")], 1,
         check.path("missing").encode()),
    ]
    for args, status, message in bad:
        out = check.path("bad.tree")
        check.fails("build %s" % args, ["build", text, "-j", "1", *args,
                                        "-o", out], status, message)
        check.expect("build %s: no file" % args, os.path.exists(out), False)


def group_counts(check):
    """--counts adds each string as many times as its line says, as that
    many lines would; a bad line is an error naming it, and no file."""
    counts = b"tea\t3\n\nten\t1\nin\tn\t2\ntea\t4\n\xe9\t2147483647\n"
    stdin = b"tea\ninn\n"
    path = write_lines(check, "c.tsv", counts.split(b"\n")[:-1])
    built = check.build("counts.tree", "-", "--counts", path, stdin=stdin)
    model = Model([b"tea", b"inn"] + [b"tea"] * 7 + [b"ten"] +
                  [b"in\tn"] * 2)
    model.counts[b"\xe9"] = 2147483647
    check.answers("--counts adds the counts to the lines'", ["dump", built],
                  model.dump())
    code, _, err = check.run("build", "--counts", "-", "-o",
                             check.path("only.tree"), stdin=b"a\t2\n")
    report = REPORT.fullmatch(err)
    check.expect("--counts alone, its strings counted in the report",
                 (code, report and int(report.group(2))), (0, 2))
    bad = [
        (b"tea 3\n", b"standard input:1: no tab before a count"),
        (b"tea\t0\n", b"standard input:1: the count '0' is not a whole "
                       b"number from 1 to 2^31 - 1"),
        (b"a\t1\ntea\t-1\n", b"standard input:2: the count '-1'"),
        (b"tea\t2147483648\n", b"standard input:1: the count '2147483648'"),
    ]
    for stdin, message in bad:
        out = check.path("bad.tree")
        check.fails("--counts %r" % stdin,
                    ["build", "--counts", "-", "-o", out], 1, message,
                    stdin=stdin)
        check.expect("--counts %r: no file" % stdin, os.path.exists(out),
                     False)


def group_find(check):
    tree = words_tree(check)
    model = words_model()
    queries = sorted(model.counts) + [b"TREE", b"tReE", b"CAF\xc3\xa9",
                                      b"tre", b"trees!", b"nothing", b""]
    for ignore_case in (False, True):
        option = ["--ignore-case"] if ignore_case else []
        wanted = b"".join(b"%d\n" % model.find(q, ignore_case)
                          for q in queries)
        stdin = b"".join(q + b"\n" for q in queries)
        check.answers("find %s, arguments" % option,
                      ["find", tree, *option, "--", *queries], wanted)
        check.answers("find %s, standard input" % option,
                      ["find", tree, *option, KEEP, "-"], wanted, stdin=stdin)
        check.answers("find %s, no STRING reads standard input" % option,
                      ["find", tree, *option, KEEP], wanted, stdin=stdin)
    check.answers("find: '-' among arguments",
                  ["find", tree, "tree", "-", "trie"],
                  b"%d\n%d\n%d\n" % (model.find(b"tree"), model.find(b"tea"),
                                     model.find(b"trie")), stdin=b"tea\n")
    check.fails("find: a NUL in standard input", ["find", tree, "-"], 1,
                b"standard input:2: a string cannot hold a NUL byte",
                stdin=b"tree\nt\x00ree\ntree\n",
                stdout=b"%d\n" % model.find(b"tree"))


def group_prefix(check):
    tree = words_tree(check)
    model = words_model()
    for prefix in [b"", b"t", b"tr", b"tree", b"TR", b"caf\xc3", b"zz"]:
        for ignore_case in (False, True):
            for limit in (None, 0, 2):
                args = ["prefix", tree, prefix]
                args += ["--ignore-case"] if ignore_case else []
                args += [] if limit is None else ["--limit", limit]
                listed = model.prefix(prefix, ignore_case, limit)
                check.answers(" ".join(map(repr, args[2:])), args,
                              b"".join(s + b"\n" for s in listed))


def group_longest(check):
    trees = [(words_tree(check), words_model()),
             (check.build("ab.tree", "-", stdin=b"a\nab\nab\nabcd\n"),
              Model([b"a", b"ab", b"ab", b"abcd"]))]
    queries = [b"treetops", b"tree", b"trie", b"tr", b"TREE", b"", b"abc",
               b"abcde", b"b", b"cafe", b"caf\xc3\xa9s"]
    for tree, model in trees:
        wanted = b""
        for query in queries:
            found = model.longest(query)
            wanted += (b"\n" if found is None else
                       b"%s\t%d\n" % (found, model.counts[found]))
        check.answers("longest in %s" % tree,
                      ["longest", tree, "--", *queries], wanted)
        check.answers("longest in %s from standard input" % tree,
                      ["longest", tree, "-"], wanted,
                      stdin=b"".join(q + b"\n" for q in queries))
    # Whole segments only with --separator.
    routes = [b"/", b"/api/v2", b"/api/v2/admin", b"/static/"]
    tree = check.build("routes.tree", "-",
                       stdin=b"".join(r + b"\n" for r in routes))
    model = Model(routes)
    paths = [b"/api/v2/admin", b"/api/v2/admin/7", b"/api/v2/administrator",
             b"/api/v20", b"/static/a.css", b"/static", b"", b"api"]
    for separator in (b"/", b"a"):
        wanted = b""
        for path in paths:
            found = model.longest(path, separator)
            wanted += (b"\n" if found is None else
                       b"%s\t%d\n" % (found, model.counts[found]))
        check.answers("longest by segments of %r" % separator,
                      ["longest", tree, "--separator", separator.decode(),
                       "--", *paths], wanted)


def group_ranked(check):
    tree = words_tree(check)
    model = words_model()
    prefixes = [b"", b"t", b"tr", b"tree", b"T", b"caf", b"zz"]
    for prefix in prefixes:
        for top in (None, 1, 2, 0):
            args = ["complete", tree, prefix]
            args += [] if top is None else ["-k", top]
            listed = model.complete(prefix, 10 if top is None else top)
            check.answers("complete %r" % args[2:], args,
                          b"".join(b"%s\t%d\n" % (s, model.counts[s])
                                   for s in listed))
    check.answers("complete: standard input, an empty line an answer",
                  ["complete", tree, "-", "-k", "2"],
                  b"".join(b"".join(b"%s\t%d\n" % (s, model.counts[s])
                                    for s in model.complete(p, 2)) + b"\n"
                           for p in prefixes),
                  stdin=b"".join(p + b"\n" for p in prefixes))
    texts = [b"tree", b"tre", b"rtee", b"TREE", b"trie", b"cafe", b"", b"x"]
    for text in texts:
        for edits in (0, 1, 2, 3):
            for flags in ([], ["--transpositions"], ["--ignore-case"]):
                for prefix in (False, True):
                    args = ["near", tree, text, "-d", edits] + flags
                    args += ["--prefix", "-k", "3"] if prefix else []
                    rows = model.near(text, edits, prefix, 3,
                                      "--transpositions" in flags,
                                      "--ignore-case" in flags)
                    check.answers("near %r" % args[2:], args,
                                  b"".join(b"%s\t%d\t%d\n" % row
                                           for row in rows))
    # -k without --prefix: the best N, the fewest edits first, then the
    # highest count (or value), then list order.
    for text in texts:
        for by in ("count", "value"):
            for top in (1, 4):
                def rank(row):
                    return -(model.counts if by == "count" else
                             model.values).get(row[0], 0)
                rows = sorted(model.near(text, 2),
                              key=lambda row: (row[2], rank(row)))[:top]
                args = ["near", tree, text, "-d", 2, "-k", top, "--by", by]
                check.answers("near %r" % args[2:], args,
                              b"".join(b"%s\t%d\t%d\n" % row for row in rows))
    for prefix in (b"t", b"tr"):
        by_value = sorted([s for s in model.sorted() if s.startswith(prefix)],
                          key=lambda s: -model.values.get(s, 0))[:2]
        check.answers("complete %r --by value" % prefix,
                      ["complete", tree, prefix, "-k", "2", "--by", "value"],
                      b"".join(b"%s\t%d\n" % (s, model.counts[s])
                               for s in by_value))
    check.answers("near: standard input, default -d 1",
                  ["near", tree, "-"],
                  b"".join(b"".join(b"%s\t%d\t%d\n" % row
                                    for row in model.near(t, 1)) + b"\n"
                           for t in texts),
                  stdin=b"".join(t + b"\n" for t in texts))
    # Every field with --format: the value too, and in JSON the query.
    listed = model.complete(b"t", 3)
    check.answers("complete --format tsv", ["complete", tree, "t", "-k", "3",
                                            "--format", "tsv"],
                  b"".join(b"%s\t%d\t%d\n" % (s, model.counts[s],
                                               model.values.get(s, 0))
                           for s in listed))
    code, out, _ = check.run("complete", tree, "-", "-k", "3", "--format",
                             "json", stdin=b"t\ntr\n")
    check.expect("complete - --format json", (code, json_lines(out)), (0, [
        {"query": p, "string": s.decode(), "count": model.counts[s],
         "value": model.values.get(s, 0)}
        for p in ("t", "tr") for s in model.complete(p.encode(), 3)]))
    code, out, _ = check.run("near", tree, "tre", "-d", "1", "--format",
                             "json")
    check.expect("near --format json", (code, json_lines(out)), (0, [
        {"query": "tre", "string": s.decode(), "count": c,
         "value": model.values.get(s, 0), "edits": e}
        for s, c, e in model.near(b"tre", 1)]))
    check.fails("complete - refuses a CRLF line", ["complete", tree, "-"], 1,
                b"standard input:1: the line ends", stdin=b"t\r\n")
    for args, message in [
            (["near", tree, "tree", "-d", "4"], b"--edits is at most 3, not 4"),
            (["near", tree, "tree", "-d", "x"], b"--edits needs a whole"),
            (["near", tree], b"missing TEXT"),
            (["complete", tree], b"missing PREFIX"),
            (["complete", tree, "t", "-k", "-1"], b"--top needs a whole"),
            (["complete", tree, "t", "--by", "size"], b"--by"),
            (["near", tree, "t", "--by", ""], b"--by"),
            (["complete", tree, "t", "u"], b"unexpected argument 'u'")]:
        check.fails("bad usage %s" % args[2:], args, 2, message)


def group_dump(check):
    tree = words_tree(check)
    code, out, err = check.run("dump", tree)
    check.expect("dump's status and stderr", (code, err), (0, b""))
    # Every line is string<TAB>count<TAB>value, the string possibly holding
    # tabs itself.
    rows = [line.rsplit(b"\t", 2) for line in out.split(b"\n")[:-1]]
    model = words_model()
    check.expect("dump's rows", [(s, int(c), int(v)) for s, c, v in rows],
                 [(s, model.counts[s], model.values.get(s, 0))
                  for s in model.sorted()])
    check.fails("dump of a missing file", ["dump", check.path("none")], 1,
                b"No such file or directory")
    # Output that cannot be written is an error, however little there is.
    for args in (["dump", tree], ["verify", tree], ["--help"]):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([check.tool, *args], stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        check.expect("%s onto a full device" % args[0],
                     (done.returncode, done.stderr),
                     (1, b"stringtree: standard output: No space left on "
                         b"device\n"))


def stats_of(check, tree):
    code, out, err = check.run("stats", tree)
    check.expect("stats' status and stderr", (code, err), (0, b""))
    facts = {}
    for line in out.decode().splitlines():
        name, value = line.split(": ", 1)
        facts.setdefault(name, []).append(value)
    return facts


def group_stats(check):
    tree = words_tree(check)
    model = words_model()
    facts = stats_of(check, tree)
    size = os.path.getsize(tree)
    check.expect("stats of the words", {name: facts.get(name) for name in (
        "strings", "file bytes", "bytes a string", "longest string",
        "counts", "values", "sorted")}, {
        "strings": [str(len(model.counts))],
        "file bytes": [str(size)],
        "bytes a string": ["%.1f" % (size / len(model.counts))],
        "longest string": [str(max(len(s) for s in model.counts))],
        "counts": ["yes"], "values": ["yes"], "sorted": ["yes"]})
    version = facts["format version"][0].split(".")
    check.expect("a format version", [v.isdigit() for v in version],
                 [True, True])
    check.expect("at least a node a string",
                 int(facts["nodes"][0]) >= len(model.counts), True)
    sections = [s.split() for s in facts.get("section", [])]
    check.expect("a nodes section", "nodes" in [s[0] for s in sections], True)
    for name, _, offset, _, length in sections:
        check.expect("section %s inside the file" % name,
                     int(offset) + int(length) <= size, True)
    unsorted = check.build("unsorted.tree", "--unsorted", WORDS, KEEP)
    check.expect("stats of an unsorted tree",
                 stats_of(check, unsorted)["sorted"], ["no"])
    empty = check.build("empty.tree", "-")
    check.expect("stats of an empty tree",
                 [stats_of(check, empty)[n] for n in ("strings",
                                                      "bytes a string")],
                 [["0"], ["-"]])


def damaged(check, tree, name, change):
    data = bytearray(open(tree, "rb").read())
    change(data)
    path = check.path(name)
    open(path, "wb").write(data)
    return path


def group_verify(check):
    tree = words_tree(check)
    check.answers("verify a sound file", ["verify", tree],
                  tree.encode() + b": ok\n")
    nodes = [s.split() for s in stats_of(check, tree)["section"]
             if s.startswith("nodes ")][0]
    middle = int(nodes[2]) + int(nodes[4]) // 2

    def flip(data):
        data[middle] ^= 0x20

    truncated = damaged(check, tree, "truncated.tree",
                        lambda data: data.__delitem__(slice(len(data) // 2,
                                                            None)))
    flipped = damaged(check, tree, "flipped.tree", flip)
    queries = ["verify", "find", "prefix", "longest", "dump", "stats"]
    for path, commands in [(truncated, queries), (flipped, queries),
                           (WORDS, ["verify", "find", "longest"])]:
        for command in commands:
            query = ({"find": ["x"], "longest": ["x"], "prefix": ["t"]}
                     .get(command, []))
            check.fails("%s on %s" % (command, path), [command, path, *query],
                        1, path.encode() + b": tree file: ")
    # A record flipped in the middle: every query checks the whole file
    # first, unless told the file is trusted.
    for command in queries[1:]:
        query = ({"find": ["tree"], "longest": ["tree"], "prefix": ["t"]}
                 .get(command, []))
        code, _, err = check.run(command, flipped, "--no-verify", *query)
        check.expect("%s --no-verify on %s does not check" % (command,
                                                              flipped),
                     b"checksum mismatch" in err, False)
    check.fails("verify a missing file", ["verify", check.path("none")], 1,
                b"No such file or directory")


def group_usage(check):
    for args in (["--help"], ["-h"], ["find", "--help"], ["build", "-h"]):
        code, out, err = check.run(*args)
        check.expect("%s" % args, (code, out.startswith(USAGE), err),
                     (0, True, b""))
        check.expect("%s names every command" % args,
                     [c for c in COMMANDS
                      if ("\n  %s " % c).encode() not in out], [])
    for args in (["--version"], ["-V"], ["find", "-V"], ["build", "--version"]):
        check.answers("%s" % args, args, b"stringtree %s\n" %
                      check.version.encode())
    tree = words_tree(check)
    bad = [
        ([], b"no command"),
        (["bogus"], b"unknown command 'bogus'"),
        (["find"], b"missing FILE"),
        (["find", "--zap", tree], b"unrecognized option '--zap'"),
        (["find", "-q", tree], b"invalid option -- 'q'"),
        (["prefix", tree], b"missing PREFIX"),
        (["prefix", tree, "t", "u"], b"unexpected argument 'u'"),
        (["prefix", tree, "t", "--limit"], b"requires an argument"),
        (["longest", tree, "--ignore-case"], b"unrecognized option"),
        (["longest", tree, "--separator", "ab"],
         b"--separator needs one byte, not 'ab'"),
        (["longest", tree, "--separator", ""],
         b"--separator needs one byte, not ''"),
        (["longest", tree, "--separator"], b"requires an argument"),
        (["build", WORDS], b"-o OUT"),
        (["build", "-o", check.path("x.tree")], b"INPUT"),
        (["dump"], b"missing FILE"),
        (["dump", tree, "x"], b"unexpected argument 'x'"),
        (["stats", tree, "--limit", "1"], b"unrecognized option"),
        (["verify"], b"missing FILE"),
    ]
    for jobs in ("0", "x", "257", "", "-2"):
        bad.append((["build", WORDS, "-j", jobs, "-o", check.path("j.tree")],
                    b"--jobs needs a whole number from 1 to 256, not '%s'" %
                    jobs.encode()))
    bad.append((["build", WORDS, "-o", check.path("j.tree"), "--jobs"],
                b"requires an argument"))
    for limit in ("", "x", "-1", "+3", " 3", "3x", "0x10",
                  "99999999999999999999999"):
        bad.append((["prefix", tree, "t", "--limit", limit],
                    b"--limit needs a whole number, not '%s'" %
                    limit.encode()))
    for args, message in bad:
        check.fails("bad usage %s" % args, args, 2, message)


def group_pipe(check):
    """A conversation through pipes: each answer comes before the next
    question is asked, so the tool must flush line by line."""
    tree = words_tree(check)
    model = words_model()
    for command, question, answer in [
            ("find", b"tree", b"%d\n" % model.find(b"tree")),
            ("find", b"nothing", b"0\n"),
            ("longest", b"treetops", b"treetop\t%d\n" %
             model.counts[b"treetop"])]:
        tool = subprocess.Popen([check.tool, command, tree, "-"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        replies = []
        for _ in range(3):
            tool.stdin.write(question + b"\n")
            tool.stdin.flush()
            ready, _, _ = select.select([tool.stdout], [], [], 10)
            replies.append(os.read(tool.stdout.fileno(), 4096)
                           if ready else b"(no answer in 10 s)")
        tool.stdin.close()
        rest = tool.stdout.read()
        check.expect("%s through a pipe" % command,
                     (replies, rest, tool.wait(timeout=30)),
                     ([answer] * 3, b"", 0))
    # A pipe of two tools: a build from standard input, queried at once.
    built = check.path("piped.tree")
    producer = subprocess.Popen([check.tool, "prefix", tree, "tr"],
                                stdout=subprocess.PIPE)
    subprocess.run([check.tool, "build", "-q", "-", "-o", built],
                   stdin=producer.stdout, check=True, timeout=60)
    producer.stdout.close()
    check.expect("prefix's status", producer.wait(timeout=30), 0)
    check.answers("a build of prefix's answer", ["dump", built],
                  Model(model.prefix(b"tr")).dump())


def terminal_run(check, args, feed):
    """Runs the tool with a pseudo-terminal as its standard error, writing
    feed's chunks to its standard input with a pause of the given seconds
    before each; returns the status and what the terminal showed."""
    master, slave = pty.openpty()
    tool = subprocess.Popen([check.tool, *args], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""

    def read_shown(wait):
        nonlocal shown
        while select.select([master], [], [], wait)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # a pseudo-terminal's end once the tool is gone
                return False
            if not chunk:
                return False
            shown += chunk
            wait = 0
        return True

    for pause, chunk in feed:
        read_shown(pause)
        tool.stdin.write(chunk)
        tool.stdin.flush()
    tool.stdin.close()
    status = tool.wait(timeout=120)
    read_shown(0.5)
    os.close(master)
    return status, shown


def group_progress(check):
    """Progress on a terminal once a build has run a second, with the
    phase, the lines and a rate; none for a short build; asked for with
    --progress, from the start and with a percentage of a file."""
    half = b"a\nb\n" * 2048
    status, shown = terminal_run(check, ["build", "-", "-o",
                                         check.path("slow.tree")],
                                 [(0, half), (1.5, half)])
    last = shown.rstrip(b"\r\n").split(b"\r")
    check.expect("progress of a slow build", (status, [
        bool(re.search(rb"reading standard input: \d+ lines, [\d.]+k? "
                       rb"lines/s", shown)),
        b"saving " in shown, last[-1].startswith(b"stringtree: wrote ")]),
                 (0, [True, True, True]))
    status, shown = terminal_run(check, ["build", "-", "-o",
                                         check.path("quick.tree")],
                                 [(0, b"a\nb\n")])
    check.expect("no progress for a quick build",
                 (status, b"reading" in shown, b"stringtree: wrote" in shown),
                 (0, False, True))
    code, _, err = check.run("build", WORDS, KEEP, "--progress", "-o",
                             check.path("asked.tree"))
    lines = err.decode().splitlines()
    check.expect("--progress off a terminal", (code, lines[0], lines[-2]), (
        0, "stringtree: reading %s: 0 lines, 0%%" % WORDS,
        "stringtree: saving %s" % check.path("asked.tree")))
    check.expect("--progress ends the file at 100%", bool(re.fullmatch(
        r"stringtree: reading %s: %d lines, 100%%, .* lines/s" %
        (re.escape(WORDS), len(lines_of(WORDS))), lines[-3])), True)
    code, _, err = check.run("build", WORDS, KEEP, "--progress", "--quiet", "-o",
                             check.path("asked.tree"))
    check.expect("--quiet wins over --progress", (code, err), (0, b""))


def group_crlf(check):
    """A line ending in '\\r\\n' is refused unless --crlf says what it
    means, wherever lines are read."""
    text = b"tree\r\ntrie\n"
    for mode, wanted in [(None, None), ("refuse", None),
                         ("strip", Model([b"tree", b"trie"])),
                         ("keep", Model([b"tree\r", b"trie"]))]:
        option = [] if mode is None else ["--crlf", mode]
        out = check.path("crlf-%s.tree" % mode)
        if wanted is None:
            check.fails("build --crlf %s" % mode,
                        ["build", "-", *option, "-o", out], 1,
                        b"standard input:1: the line ends in '\\r'",
                        stdin=text)
            check.expect("no file after a refused line",
                         os.path.exists(out), False)
            continue
        check.build("crlf-%s.tree" % mode, "-", *option, stdin=text)
        check.answers("dump after --crlf %s" % mode, ["dump", out],
                      wanted.dump())
    values = b"tree\t7\r\n"
    check.fails("values with CRLF", ["build", "--values", "-", "-o",
                                     check.path("v.tree")], 1,
                b"standard input:1: the line ends", stdin=values)
    stripped = check.build("v.tree", "--values", "-", "--crlf", "strip",
                           stdin=values)
    check.answers("values with --crlf strip", ["dump", stripped],
                  b"tree\t1\t7\n")
    for command in ("find", "longest"):
        check.fails("%s - refuses a CRLF line" % command,
                    [command, stripped, "-"], 1, b"standard input:1: the line",
                    stdin=b"tree\r\n")
    check.answers("find - with --crlf strip",
                  ["find", stripped, "--crlf", "strip", "-"], b"1\n",
                  stdin=b"tree\r\n")
    check.fails("a bad --crlf", ["build", "-", "--crlf", "drop", "-o",
                                 check.path("x.tree")], 2,
                b"--crlf is refuse, strip or keep, not 'drop'")


def json_lines(out):
    return [json.loads(line) for line in out.decode().splitlines()]


def group_formats(check):
    """--print-key and --format tsv|json: the same answers, with every field
    and, in JSON, with names; a string that is not UTF-8 is no JSON."""
    tree = words_tree(check)
    model = words_model()
    queries = [b"tree", b"TREE", b"nothing", b"caf\xc3\xa9"]
    stdin = b"".join(q + b"\n" for q in queries)
    keyed = b"".join(b"%s\t%d\n" % (q, model.find(q)) for q in queries)
    check.answers("find --print-key", ["find", tree, "--print-key", "-"],
                  keyed, stdin=stdin)
    # -k is the top N of complete and near only.
    check.fails("find -k", ["find", tree, "-k", "-"], 2, b"", stdin=stdin)

    def value(q):  # a stored string's value, none for another
        return model.values.get(q, 0) if q in model.counts else None
    check.answers("find --format tsv", ["find", tree, "--format", "tsv", "-"],
                  b"".join(b"%s\t%d\t%s\n" % (q, model.find(q),
                                              b"" if value(q) is None else
                                              b"%d" % value(q))
                           for q in queries), stdin=stdin)
    code, out, _ = check.run("find", tree, "--format", "json", "-",
                             stdin=stdin)
    check.expect("find --format json", (code, json_lines(out)), (0, [
        {"string": q.decode(), "count": model.find(q), "value": value(q)}
        for q in queries]))
    code, out, _ = check.run("find", tree, "-i", "--format", "json", "TREE")
    check.expect("find -i --format json: no value for a caseless sum",
                 (code, json_lines(out)),
                 (0, [{"string": "TREE", "count": model.find(b"TREE", True),
                       "value": None}]))
    listed = model.prefix(b"t")
    check.answers("prefix --format tsv", ["prefix", tree, "t", "--format",
                                          "tsv"],
                  b"".join(b"%s\t%d\t%d\n" % (s, model.counts[s],
                                               model.values.get(s, 0))
                           for s in listed))
    code, out, _ = check.run("prefix", tree, "t", "--format", "json")
    check.expect("prefix --format json", (code, json_lines(out)), (0, [
        {"string": s.decode(), "count": model.counts[s],
         "value": model.values.get(s, 0)} for s in listed]))
    longest = [b"treetops", b"zzz"]
    code, out, _ = check.run("longest", tree, "--format", "json", "--",
                             *longest)
    check.expect("longest --format json", (code, json_lines(out)), (0, [
        {"string": q.decode(),
         "prefix": None if model.longest(q) is None else
         model.longest(q).decode(),
         "count": model.counts.get(model.longest(q), 0),
         "value": None if model.longest(q) is None else
         model.values.get(model.longest(q), 0)} for q in longest]))
    check.answers("dump --format tsv", ["dump", tree, "--format", "tsv"],
                  model.dump())
    plain = stats_of(check, tree)
    code, out, _ = check.run("stats", tree, "--format", "json")
    facts = json.loads(out)
    check.expect("stats --format json", (code, facts["strings"],
                                         facts["sorted"],
                                         [s["name"] for s in
                                          facts["sections"]]),
                 (0, int(plain["strings"][0]), True,
                  [s.split()[0] for s in plain["section"]]))
    code, out, _ = check.run("stats", tree, "--format", "tsv")
    rows = [line.split("\t") for line in out.decode().splitlines()]
    check.expect("stats --format tsv", (code, rows[2], rows[-1][0]),
                 (0, ["strings", plain["strings"][0]], "section"))
    latin = check.build("latin.tree", "-", stdin=b"caf\xe9\n")
    check.fails("JSON of a string that is not UTF-8",
                ["dump", latin, "--format", "json"], 1,
                b"the string 'caf\\xe9' is not UTF-8")
    check.answers("TSV of it", ["dump", latin, "--format", "tsv"],
                  b"caf\xe9\t1\t0\n")
    code, out, _ = check.run("find", latin, "--format", "json", "x\ty\"\x01")
    check.expect("JSON escapes", (code, out),
                 (0, b'{"string": "x\\ty\\"\\u0001", "count": 0, '
                     b'"value": null}\n'))
    check.fails("a bad --format", ["dump", tree, "--format", "xml"], 2,
                b"--format is plain, tsv or json, not 'xml'")


GROUPS = {name[len("group_"):]: function
          for name, function in globals().items()
          if name.startswith("group_")}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in GROUPS:
        sys.exit("usage: tool-check.py TOOL VERSION GROUP (%s)" %
                 "|".join(GROUPS))
    with tempfile.TemporaryDirectory(prefix="tool-check.") as work:
        check = Check(sys.argv[1], sys.argv[2], work)
        GROUPS[sys.argv[3]](check)
    print("%d passed, %d failed" % (check.passed, check.failures))
    return 1 if check.failures or not check.passed else 0


if __name__ == "__main__":
    sys.exit(main())
