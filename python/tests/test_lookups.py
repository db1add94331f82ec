"""The ranked and forgiving lookups (most_common, top_by_value, near,
complete_near, matching) on a Tree and on its Snapshot, against answers
worked out by brute force over a random set of keys."""
import fnmatch
import random

import pytest

import stringtree
from conftest import tree_order

ALPHABET = ["a", "b", "A", "\u00e9"]


def distance(a, b, transpositions=False):
    """Edit distance of two byte strings (optimal string alignment)."""
    rows = [list(range(len(b) + 1))]
    for i in range(1, len(a) + 1):
        row = [i] + [0] * len(b)
        for j in range(1, len(b) + 1):
            row[j] = min(rows[-1][j] + 1, row[j - 1] + 1,
                         rows[-1][j - 1] + (a[i - 1] != b[j - 1]))
            if (transpositions and i > 1 and j > 1 and a[i - 1] == b[j - 2]
                    and a[i - 2] == b[j - 1]):
                row[j] = min(row[j], rows[-2][j - 2] + 1)
        rows.append(row)
    return rows[-1][-1]


@pytest.fixture(scope="module")
def model():
    rng = random.Random(26)
    counts, values = {}, {}
    for _ in range(600):
        key = "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 6)))
        counts[key] = counts.get(key, 0) + 1
        values[key] = rng.randint(0, 50)
    return counts, values


@pytest.fixture(scope="module", params=["tree", "snapshot"])
def owner(request, model, tmp_path_factory):
    counts, values = model
    tree = stringtree.Tree()
    for key, n in counts.items():
        for _ in range(n):
            tree.add(key)
        tree.set_value(key, values[key])
    if request.param == "tree":
        return tree
    path = tmp_path_factory.mktemp("lookups") / "keys.tree"
    tree.save(path)
    return stringtree.Snapshot.open(path)


def ordered(keys):
    return sorted(keys, key=tree_order)


def ranked(scores, n):
    """The n best by score, ties in the tree's order."""
    best = sorted(ordered(scores), key=lambda k: -scores[k])
    return [(k, scores[k]) for k in best[:n]]


@pytest.mark.parametrize("prefix", [None, "", "a", "A\u00e9", "zz"])
@pytest.mark.parametrize("n", [None, -3, 0, 1, 7])
def test_most_common_and_top_by_value(owner, model, prefix, n):
    counts, values = model
    under = [k for k in counts if k.startswith(prefix or "")]
    every = len(counts) if n is None else max(n, 0)  # as Counter's
    assert owner.most_common(n, prefix=prefix) == ranked(
        {k: counts[k] for k in under}, every)
    assert owner.top_by_value(n, prefix=prefix) == ranked(
        {k: values[k] for k in under}, every)


@pytest.mark.parametrize("text", ["", "a", "ab", "Ab\u00e9", "bbbbbb"])
@pytest.mark.parametrize("edits,transpositions", [(0, False), (1, False),
                                                  (1, True), (2, True)])
def test_near_and_complete_near(owner, model, text, edits, transpositions):
    counts, _ = model
    wanted = text.encode()
    near = [(k, distance(k.encode(), wanted, transpositions))
            for k in ordered(counts)]
    assert owner.near(text, edits, transpositions=transpositions) == [
        (k, d) for k, d in near if d <= edits]
    least = {}
    for k in counts:
        raw = k.encode()
        d = min(distance(raw[:i], wanted, transpositions)
                for i in range(len(raw) + 1))
        if d <= edits:
            least[k] = d
    best = sorted(ordered(least), key=lambda k: -counts[k])[:5]
    assert owner.complete_near(text, edits, 5,
                               transpositions=transpositions) == [
        (k, counts[k], least[k]) for k in best]


def test_case_and_key_types(owner, model):
    counts, _ = model
    folded = [k for k in ordered(counts) if k.encode().lower() == b"ab"]
    assert [k for k, _ in owner.near("aB", 0, case=False)] == folded
    assert all(isinstance(k, bytes) for k, _ in owner.near(b"ab", 1))
    assert all(isinstance(k, bytes)
               for k, _ in owner.most_common(3, prefix="a", bytes=True))


@pytest.mark.parametrize("pattern", ["*", "a*", "?b", "[ab]*", "[!a]?",
                                     "*\u00e9", "[]]", ""])
def test_matching(owner, model, pattern):
    counts, _ = model
    # fnmatch on the UTF-8 bytes as Latin-1 text: one character a byte
    raw = pattern.encode().decode("latin-1")
    expected = [k for k in ordered(counts)
                if fnmatch.fnmatchcase(k.encode().decode("latin-1"), raw)]
    assert owner.matching(pattern) == expected


@pytest.mark.parametrize("call,message", [
    (lambda o: o.near("a", 4), "max_edits is 0 to 3"),
    (lambda o: o.complete_near("a", -1), "max_edits is 0 to 3"),
    (lambda o: o.complete_near("a", 1, -2), "never negative"),
    (lambda o: o.matching("[z-a]"), "reversed range"),
    (lambda o: o.matching("[ab"), "unclosed"),
    (lambda o: o.near("a\0b"), "NUL"),
])
def test_bad_arguments_raise_value_error(owner, call, message):
    with pytest.raises(ValueError, match=message):
        call(owner)
