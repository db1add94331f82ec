#!/usr/bin/env python3
"""Runs the stringtree tool's commands and holds every answer against a
model of the input: a Counter of the lines, the values file, the signed byte
order of a sorted tree and ASCII case folding.

  tests/tool-check.py TOOL VERSION GROUP

GROUP is one of the groups below; CTest runs each as a case of its own.
"""
import collections
import os
import pty
import select
import subprocess
import sys
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
WORDS = os.path.join(DATA, "tool-words.txt")
VALUES = os.path.join(DATA, "tool-values.tsv")
USAGE = b"usage: stringtree "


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
        the usage line."""
        code, out, err = self.run(*args, stdin=stdin)
        ok = code == status and out == stdout
        ok = ok and err.startswith(b"stringtree: ")
        ok = ok and message in err
        if status == 2:
            ok = ok and err.split(b"\n")[-2].startswith(USAGE)
        self.expect(what, (code, out, ok), (status, stdout, True))
        return err

    def build(self, name, *args, stdin=b""):
        out = self.path(name)
        self.answers("build %s %s" % (name, args),
                     ["build", *args, "-o", out], b"", stdin=stdin)
        return out


def words_tree(check):
    return check.build("words.tree", WORDS, "--values", VALUES)


def words_model():
    return Model(lines_of(WORDS), values_of(VALUES))


def group_build(check):
    model = words_model()
    built = words_tree(check)
    check.answers("dump after build", ["dump", built], model.dump())
    # Started with standard input closed, "-" is an error, not the next
    # file the tool opens (which would take descriptor 0).
    closed = subprocess.run([check.tool, "build", WORDS, "-", "-o",
                             check.path("closed.tree")],
                            stdin=None, capture_output=True, timeout=60,
                            preexec_fn=lambda: os.close(0))
    check.expect("build from a closed standard input",
                 (closed.returncode, b"standard input" in closed.stderr,
                  os.path.exists(check.path("closed.tree"))), (1, True, False))
    stdin = open(WORDS, "rb").read()
    from_stdin = check.build("stdin.tree", "-", stdin=stdin)
    check.answers("build from standard input", ["dump", from_stdin],
                  Model(lines_of(WORDS)).dump())
    twice = check.build("twice.tree", WORDS, "-", "--values", VALUES,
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
    missing = check.path("missing.txt")
    check.fails("missing input", ["build", missing, "-o", check.path("m")],
                1, missing.encode() + b": No such file or directory")
    check.fails("OUT in a missing folder",
                ["build", WORDS, "-o", check.path("no/such.tree")], 1,
                check.path("no/such.tree").encode())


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
                      ["find", tree, *option, "-"], wanted, stdin=stdin)
        check.answers("find %s, no STRING reads standard input" % option,
                      ["find", tree, *option], wanted, stdin=stdin)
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
    check.answers("near: standard input, default -d 1",
                  ["near", tree, "-"],
                  b"".join(b"".join(b"%s\t%d\t%d\n" % row
                                    for row in model.near(t, 1)) + b"\n"
                           for t in texts),
                  stdin=b"".join(t + b"\n" for t in texts))
    for args, message in [
            (["near", tree, "tree", "-d", "4"], b"--edits is at most 3, not 4"),
            (["near", tree, "tree", "-d", "x"], b"--edits needs a whole"),
            (["near", tree], b"missing TEXT"),
            (["complete", tree], b"missing PREFIX"),
            (["complete", tree, "t", "-k", "-1"], b"--top needs a whole"),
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
    unsorted = check.build("unsorted.tree", "--unsorted", WORDS)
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
                     [c for c in ("build", "find", "prefix", "longest",
                                  "complete", "near", "dump", "stats",
                                  "verify")
                      if ("\n  %s " % c).encode() not in out], [])
    for args in (["--version"], ["-V"]):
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
    subprocess.run([check.tool, "build", "-", "-o", built],
                   stdin=producer.stdout, check=True, timeout=60)
    producer.stdout.close()
    check.expect("prefix's status", producer.wait(timeout=30), 0)
    check.answers("a build of prefix's answer", ["dump", built],
                  Model(model.prefix(b"tr")).dump())


def group_progress(check):
    """build's progress line comes every 2^20 lines, and only on a
    terminal: here a pseudo-terminal as its standard error."""
    big = b"a\nb\n" * (1 << 19) + b"c\n" * 3
    lines = (1 << 20) + 3
    for name, stdin, terminal, wanted in [
            ("big.tree", big, True,
             b"\rstringtree: %d lines read\rstringtree: %d lines read\r\n" %
             (1 << 20, lines)),
            ("big-pipe.tree", big, False, b""),
            ("small.tree", b"a\nb\n", True, b"")]:
        out = check.path(name)
        master, slave = pty.openpty() if terminal else os.pipe()
        done = subprocess.run([check.tool, "build", "-", "-o", out],
                              input=stdin, stdout=subprocess.PIPE,
                              stderr=slave, timeout=120)
        os.close(slave)
        shown = b""
        while select.select([master], [], [], 0)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # a pseudo-terminal's end once the tool is gone
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        check.expect("progress of %s" % name, (done.returncode, shown),
                     (0, wanted))
    check.answers("the big build's strings", ["find", check.path("big.tree"),
                                              "a", "c"],
                  b"%d\n3\n" % (1 << 19))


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
