"""stringtree.Tree where it is used as a collections.Counter: update from
mappings and iterators, t[key] = count, total, pop, most_common, ==, with a
Counter as the model. The model is keyed by the UTF-8 bytes (a str and its
bytes are one key of a tree), and a tree holds no count of 0 or below, so
it is compared with +model, the Counter without them."""
import collections
import collections.abc
import random
import threading

import pytest

import stringtree
from conftest import encoded, tree_order

Tree = stringtree.Tree
MOST = 2**31 - 1  # where every count of a tree stops


def model_of(pairs):
    """A Counter keyed by the UTF-8 bytes of (key, count) pairs."""
    model = collections.Counter()
    for key, count in pairs:
        model[encoded(key)] += count
    return model


def held(tree):
    """What a tree holds, as a Counter keyed by bytes."""
    return collections.Counter(dict(tree.items(bytes=True)))


class Mapping(collections.abc.Mapping):
    """A mapping that is no dict: read through keys() and items()."""

    def __init__(self, pairs):
        self.pairs = dict(pairs)

    def __getitem__(self, key):
        return self.pairs[key]

    def __iter__(self):
        return iter(self.pairs)

    def __len__(self):
        return len(self.pairs)


MAPPINGS = [dict, collections.Counter, collections.OrderedDict, Mapping]
# (keys counted first, pairs of the mapping given to update)
UPDATES = [
    ([], {"a": 3}),
    (["a", "b"], {"a": 2, "c": 5}),
    (["a"], {"a": 0, "z": 0}),  # a 0 changes nothing: no key of count 0
    (["", "x"], {"": 4}),
    (["caf\u00e9"], {"caf\u00e9": 2, "\u4e2d\u6587": 7, "\U0001f333": 1}),
    ([b"\xff", "b"], {b"\xff": 2, b"b": 1, b"\x80\x01": 9}),
    (["a"], {"a": True, "b": 1}),
    ([], {}),
]


@pytest.mark.parametrize("make", MAPPINGS,
                         ids=[cls.__name__ for cls in MAPPINGS])
@pytest.mark.parametrize("start, pairs", UPDATES)
def test_update_from_a_mapping_counts_as_counter_update(make, start, pairs):
    tree = Tree(start)
    tree.update(make(pairs))
    model = model_of((key, 1) for key in start)
    model.update(model_of(pairs.items()))
    assert held(tree) == +model
    assert tree.total() == model.total()
    assert Tree(make(pairs)) == Tree(dict(pairs))


def test_update_from_a_mapping_keeps_values_and_the_key_type():
    tree = Tree([b"a"], bytes=True)
    tree.set_value("a", 7)
    tree.update({"a": 2, "b": 3})
    assert tree.items_with_values() == [(b"a", 3, 7), (b"b", 3, 0)]


def test_update_from_a_snapshot_merges_it_as_the_tree_it_holds(tmp_path):
    source = Tree({"a": 3, "\u00e9": 2, "": 1, "b": MOST})
    source.set_value("a", 5)
    source.set_value("", 2**32 - 1)
    source.save(tmp_path / "t.tree")
    tree = Tree(["a", "b", "c"])
    tree.set_value("c", 8)
    merged = tree.copy()
    merged.update(source)
    with stringtree.Snapshot.open(tmp_path / "t.tree") as mapped:
        tree.update(mapped)
        assert Tree(mapped) == source
    assert tree == merged
    assert tree.items_with_values() == [
        ("", 1, 2**32 - 1), ("\u00e9", 2, 0), ("a", 4, 5), ("b", MOST, 0),
        ("c", 1, 8)]


# A pair a tree cannot count: the pairs before it in items() are counted,
# as Counter.update leaves them, the rest not.
BAD_PAIRS = [
    ("b", -1, ValueError), ("b", -2**70, ValueError), ("b", 1.5, TypeError),
    ("b", "2", TypeError), ("b", None, TypeError), (1, 1, TypeError),
    ("b\0", 1, ValueError), (b"b\0", 0, ValueError),
]


@pytest.mark.parametrize("key, count, error", BAD_PAIRS)
def test_a_bad_pair_raises_with_the_pairs_before_it_counted(key, count,
                                                            error):
    tree = Tree(["a"])
    with pytest.raises(error):
        tree.update({"a": 2, "\u00e9": 1, key: count, "z": 3})
    assert tree.items() == [("\u00e9", 1), ("a", 3)]


def test_a_negative_count_names_its_key():
    with pytest.raises(ValueError, match="count of 'x' is -2"):
        Tree().update({"x": -2})


class Pairs(dict):
    """A mapping whose items() gives what is not a pair."""

    def items(self):
        return iter([("a", 1), ("b",), "cd"])


def test_items_that_are_not_pairs_raise_type_error():
    tree = Tree()
    with pytest.raises(TypeError, match="pairs"):
        tree.update(Pairs())
    assert tree.items() == [("a", 1)]


def raising_after(keys, n, error):
    """Yields keys[:n], then raises error."""
    yield from keys[:n]
    raise error


# Where an iterator fails: after no key, within the first chunk counted,
# at a chunk's end and past several chunks (a chunk is 4096 keys).
FAILURES = [0, 3, 4096, 10000]


@pytest.mark.parametrize("n", FAILURES)
@pytest.mark.parametrize("error", [RuntimeError("halfway"),
                                   KeyboardInterrupt()],
                         ids=["error", "interrupt"])
def test_an_iterator_that_raises_keeps_the_keys_before(n, error):
    keys = ["k%d" % (i % 700) for i in range(10000)] + ["\u00e9"]
    model = collections.Counter(["k1"])
    with pytest.raises(type(error)):
        model.update(raising_after(keys, n, error))
    tree = Tree(["k1"])
    with pytest.raises(type(error)):
        tree.update(raising_after(keys, n, error))
    assert held(tree) == model_of(model.items())
    assert tree.total() == n + 1


@pytest.mark.parametrize("n", FAILURES)
def test_a_bad_item_of_an_iterator_keeps_the_keys_before(n):
    keys = ["w%d" % (i % 300) for i in range(n)]
    tree = Tree()
    with pytest.raises(TypeError):
        tree.update(iter(keys + [b"ok", 5, "later"]))
    assert held(tree) == model_of((key, 1) for key in keys + [b"ok"])


@pytest.mark.parametrize("make", [list, tuple, iter], ids=["list", "tuple",
                                                            "iterator"])
def test_updates_longer_than_a_chunk_count_every_key(make):
    keys = ["k%d" % (i % 3000) for i in range(3 * 4096 + 5)] + ["", "\u00e9"]
    tree = Tree()
    tree.update(make(keys))
    assert held(tree) == model_of((key, 1) for key in keys)


# (start, key, count set, count after: None when the key is gone)
SETS = [
    ({}, "a", 3, 3), ({"a": 2}, "a", 5, 5), ({"a": 5}, "a", 2, 2),
    ({"a": 5}, "a", 5, 5), ({"a": 5}, "a", 0, None), ({}, "a", 0, None),
    ({"": 1}, "", 4, 4), ({"\u00e9": 1}, "\u00e9", 9, 9),
    ({"a": 1}, b"a", 2, 2), ({"a": 1}, "a", True, 1),
    ({}, "a", MOST, MOST), ({"a": 5}, "a", MOST + 1, MOST),
    ({}, "a", 2**70, MOST),
]


@pytest.mark.parametrize("start, key, count, after", SETS)
def test_setitem_sets_a_count(start, key, count, after):
    tree = Tree(start)
    tree[key] = count
    model = model_of(start.items())
    model[encoded(key)] = count
    if count <= MOST:
        assert held(tree) == +model
    assert tree.get(key) == after
    assert (key in tree) == (after is not None)


@pytest.mark.parametrize("count, left", [(9, 9), (2, 2), (0, None)])
def test_setitem_keeps_the_value_of_a_key_that_stays(words, count, left):
    words.set_value("tree", 42)
    words["tree"] = count
    assert words.get("tree") == left
    if left is not None:
        assert words.value("tree") == 42
    else:
        words["tree"] = 1  # counted again: a new key, with no value
        assert words.value("tree") == 0


@pytest.mark.parametrize("count, error", [
    (-1, ValueError), (-2**70, ValueError), (1.0, TypeError),
    ("3", TypeError), (None, TypeError),
])
def test_setitem_refuses_what_is_not_a_count(words, count, error):
    before = words.items()
    with pytest.raises(error):
        words["tree"] = count
    assert words.items() == before


def test_counts_stop_at_the_largest_count():
    tree = Tree({"a": MOST, "b": 2**40})
    tree.update(["a"])
    tree.update({"a": 5, "b": MOST})
    tree.update(Tree(["a", "b"]))
    assert tree.items() == [("a", MOST), ("b", MOST)]
    assert tree.total() == 2 * MOST  # summed past 32 bits
    assert tree.most_common(1) == [("a", MOST)]


@pytest.fixture(params=range(4))
def counted(request):
    """A random tree and its model: letters with case pairs, non-ASCII,
    the empty key, and many ties."""
    rng = random.Random(request.param)
    keys = ["".join(rng.choice(["a", "B", "b", "\u00e9", "\u4e2d"])
                    for _ in range(rng.randint(0, 3)))
            for _ in range(rng.randint(1, 300))]
    return Tree(keys), collections.Counter(keys)


def ranked(model):
    """The model's keys by count, highest first, ties in the tree's order."""
    return sorted(model.items(), key=lambda item: (-item[1],
                                                   tree_order(item[0])))


@pytest.mark.parametrize("n", [None, -2**70, -5, -1, 0, 1, 3, 50, 2**70])
def test_most_common_ranks_as_counter(counted, n):
    tree, model = counted
    answer = tree.most_common(n)
    wanted = model.most_common(n)
    assert [count for _, count in answer] == [count for _, count in wanted]
    assert answer == ranked(model)[:len(wanted)]


def test_total_pop_and_values_as_counter(counted):
    tree, model = counted
    assert tree.total() == model.total()
    assert tree.values() == [model[key] for key in tree.keys()]
    for key in sorted(model, key=tree_order)[::3]:
        assert tree.pop(key) == model.pop(key)
        assert tree.pop(key, "gone") == model.pop(key, "gone") == "gone"
    assert tree.total() == model.total()
    assert tree.items() == sorted(model.items(),
                                  key=lambda item: tree_order(item[0]))


@pytest.mark.parametrize("key", ["absent", b"tre", "TREE", "\u00e9"])
def test_pop_of_an_absent_key(words, key):
    before = words.items()
    with pytest.raises(KeyError) as raised:
        words.pop(key)
    assert raised.value.args == (key,)
    assert words.pop(key, None) is None
    assert words.pop(key, default=-1) == -1
    assert words.items() == before


def test_an_empty_tree_as_an_empty_counter():
    tree = Tree()
    for update in ({}, [], iter([]), collections.Counter(), Tree()):
        tree.update(update)
    assert tree.total() == collections.Counter().total() == 0
    assert tree.most_common() == tree.most_common(3) == []
    assert tree.values() == tree.items_with_values() == []
    assert tree.pop("a", 0) == 0
    assert tree == Tree() and not tree


def tree_with_values(keys, values, asBytes=False):
    tree = Tree(keys, bytes=asBytes)
    for key, value in values.items():
        tree.set_value(key, value)
    return tree


# (tree a, tree b, equal): counts, values and keys all matter; the order
# keys were counted in and the key type results default to do not.
EQUALITIES = [
    (lambda: Tree(), lambda: Tree(), True),
    (lambda: Tree(["a", "b", "a"]), lambda: Tree(["b", "a", "a"]), True),
    (lambda: Tree(["a"]), lambda: Tree([b"a"], bytes=True), True),
    (lambda: Tree({"\u00e9": 2, "": 1}), lambda: Tree(["", "\u00e9", "\u00e9"]),
     True),
    (lambda: tree_with_values(["a"], {"a": 3}),
     lambda: tree_with_values(["a"], {"a": 3}), True),
    (lambda: Tree(["a"]), lambda: Tree(["a", "a"]), False),
    (lambda: Tree(["a"]), lambda: Tree(["a", "b"]), False),
    (lambda: Tree(["a"]), lambda: Tree(["b"]), False),
    (lambda: Tree(["a"]), lambda: Tree(), False),
    (lambda: Tree(["ab", "a"]), lambda: Tree(["ab", "b"]), False),
    (lambda: tree_with_values(["a"], {"a": 3}), lambda: Tree(["a"]), False),
]


@pytest.mark.parametrize("make_a, make_b, equal", EQUALITIES)
def test_equality_compares_keys_counts_and_values(make_a, make_b, equal):
    a, b = make_a(), make_b()
    assert (a == b) is equal and (b == a) is equal
    assert (a != b) is not equal
    assert a == a and a == a.copy()


def test_a_tree_is_equal_to_no_other_type(tmp_path):
    tree = Tree(["a"])
    tree.save(tmp_path / "t.tree")
    with stringtree.Snapshot.open(tmp_path / "t.tree") as mapped:
        others = [collections.Counter(a=1), {"a": 1}, ["a"], None, mapped]
        for other in others:
            assert tree.__eq__(other) is NotImplemented
            assert tree != other and not tree == other
    with pytest.raises(TypeError, match="unhashable"):
        hash(tree)


def test_items_with_values_lists_the_values_beside_the_counts(words, tmp_path):
    words.set_value("tree", 7)
    words.set_value("", 2**32 - 1)
    expected = [(key, words[key], words.value(key)) for key in words]
    assert words.items_with_values() == expected
    assert words.items_with_values("tr", bytes=True) == [
        (key.encode(), count, value) for key, count, value in expected
        if key.startswith("tr")]
    assert words.values() == [count for _, count, _ in expected]
    words.save(tmp_path / "w.tree")
    with stringtree.Snapshot.open(tmp_path / "w.tree") as mapped:
        assert mapped.items_with_values() == expected
        assert mapped.total() == words.total() == 7


def test_a_long_listing_with_values_is_whole():
    keys = ["w%05d" % i for i in range(5000)]
    tree = Tree(keys)
    for i, key in enumerate(keys):
        tree.set_value(key, i)
    assert tree.items_with_values() == [(key, 1, i)
                                        for i, key in enumerate(keys)]


def test_trees_compare_while_another_thread_counts_into_one():
    """A comparison reads both trees with the GIL released: it waits for a
    writer of either and never sees one half-counted."""
    batches = [["k%d" % ((i * 7 + j) % 3000) for j in range(6000)]
               for i in range(12)]
    written, other = Tree(), Tree(batches[0])
    failures = []

    def write():
        for batch in batches:
            written.update(batch)

    thread = threading.Thread(target=write)
    thread.start()
    while thread.is_alive():
        try:
            other == written
            written == written.copy()
        except Exception as error:  # noqa: B902, reported below
            failures.append(error)
    thread.join()
    assert failures == []
    for batch in batches[1:]:
        other.update(batch)
    assert other == written and written == other.copy()
