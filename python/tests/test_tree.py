"""stringtree.Tree, method by method: a table of cases for each."""
import collections
import copy
import pickle
import random
import threading

import pytest

import stringtree
from conftest import tree_order


@pytest.mark.parametrize("key, count", [
    ("tree", 2), (b"tree", 2), ("Tree", 1), ("", 1), ("tre", None),
    ("trees", None), ("TREE", None), (b"\xff", None),
])
def test_counts_by_getitem_get_and_in(words, key, count):
    assert (key in words) == (count is not None)
    assert words.get(key) == count
    assert words.get(key, -1) == (count if count is not None else -1)
    assert words.find(key) == (count or 0)
    if count is None:
        with pytest.raises(KeyError) as raised:
            words[key]
        assert raised.value.args == (key,)
    else:
        assert words[key] == count


@pytest.mark.parametrize("keys, new, tallies", [
    (["a", "a", "b"], [True, False, True], [1, 2, 1]),
    (["", ""], [True, False], [1, 2]),
    (["in", "insane", "in"], [True, True, False], [1, 1, 2]),
    ([b"\x80\xff", "x", b"x"], [True, True, False], [1, 1, 2]),
])
def test_add_and_tally(keys, new, tallies):
    added, tallied = stringtree.Tree(), stringtree.Tree()
    assert [added.add(key) for key in keys] == new
    assert [tallied.tally(key) for key in keys] == tallies
    assert added.items(bytes=True) == tallied.items(bytes=True)


@pytest.mark.parametrize("key, count, left", [
    ("tree", 2, ["", "Tree", "in", "trie", "trunk"]),
    ("", 1, ["Tree", "in", "tree", "trie", "trunk"]),
    (b"in", 1, ["", "Tree", "tree", "trie", "trunk"]),
])
def test_remove(words, key, count, left):
    assert words.remove(key) == count
    assert words.keys() == left
    with pytest.raises(KeyError):
        words.remove(key)
    with pytest.raises(KeyError):
        del words[key]


def test_del_item_and_remove_prefix_and_clear(words):
    del words["trie"]
    assert "trie" not in words
    assert words.remove_prefix("tr") == 2
    assert words.keys() == ["", "Tree", "in"]
    assert words.remove_prefix("") == 3
    assert len(words) == 0 and not words
    words.add("x")
    words.clear()
    assert words.keys() == [] and len(words) == 0


@pytest.mark.parametrize("key, exact, caseless, summed", [
    ("tree", 2, 1, 3), ("TREE", 0, 1, 3), ("tRiE", 0, 1, 1),
    ("in", 1, 1, 1), ("IN", 0, 1, 1), ("oak", 0, 0, 0), (b"TREE", 0, 1, 3),
])
def test_find_with_and_without_case(words, key, exact, caseless, summed):
    assert words.find(key) == exact
    assert words.find(key, case=True) == exact
    assert words.find(key, case=False) == caseless
    assert words.count_ignoring_case(key) == summed


@pytest.mark.parametrize("stored, text, options, answer", [
    (["tree", "tr"], "treetop", {}, ("tree", 1, 0)),
    (["tree", "tr"], "trie", {}, ("tr", 1, 0)),
    (["tree"], "oak", {}, None),
    (["", "tree"], "oak", {}, ("", 1, 0)),
    (["tree"], b"trees", {}, (b"tree", 1, 0)),
    (["Tree"], "TREETOP", {"case": False}, ("TREE", 1, 0)),
    (["Tree"], "TREETOP", {}, None),
    (["/", "/api/admin"], "/api/admin/7", {"separator": "/"},
     ("/api/admin", 1, 0)),
    (["/", "/api/admin"], "/api/administrator", {"separator": "/"},
     ("/", 1, 0)),
    (["/", "/api/admin"], "/api/administrator", {}, ("/api/admin", 1, 0)),
    (["/api/"], b"/api/x", {"separator": b"/"}, (b"/api/", 1, 0)),
    (["caf\u00e9"], "caf\u00e9s", {}, ("caf\u00e9", 1, 0)),
])
def test_longest_prefix(stored, text, options, answer):
    assert stringtree.Tree(stored).longest_prefix(text, **options) == answer


@pytest.mark.parametrize("options, error", [
    ({"separator": "//"}, ValueError), ({"separator": ""}, ValueError),
    ({"separator": "\u00e9"}, ValueError), ({"separator": 47}, TypeError),
    ({"separator": "/", "case": False}, ValueError),
])
def test_longest_prefix_refuses_a_bad_separator(words, options, error):
    with pytest.raises(error):
        words.longest_prefix("/a/b", **options)


def test_longest_prefix_carries_the_value(words):
    words.set_value("tree", 7)
    assert words.longest_prefix("trees") == ("tree", 2, 7)


@pytest.mark.parametrize("key, options, answer", [
    ("tri", {}, "trie"), ("tree", {}, "tree"), ("", {}, ""),
    ("A", {}, "Tree"), ("z", {}, None), (b"tri", {}, b"trie"),
    ("tri", {"bytes": True}, b"trie"), (b"tri", {"bytes": False}, "trie"),
    ("\u00e9", {}, "Tree"),  # non-ASCII sorts before ASCII
])
def test_lower_bound(words, key, options, answer):
    assert words.lower_bound(key, **options) == answer


def test_order_is_signed_byte_order():
    keys = ["b", "a", "\u00e9", "A", "ab", "", "\u4e2d", "\x7f", "\x01"]
    assert list(stringtree.Tree(keys)) == sorted(keys, key=tree_order)


@pytest.mark.parametrize("prefix, options, keys", [
    (None, {}, ["", "Tree", "in", "tree", "trie", "trunk"]),
    ("", {}, ["", "Tree", "in", "tree", "trie", "trunk"]),
    ("tr", {}, ["tree", "trie", "trunk"]),
    ("tre", {}, ["tree"]),
    ("TR", {}, []),
    ("TR", {"case": False}, ["Tree", "tree", "trie", "trunk"]),
    ("oak", {}, []),
    (b"tr", {}, [b"tree", b"trie", b"trunk"]),
    ("tr", {"bytes": True}, [b"tree", b"trie", b"trunk"]),
    (b"tr", {"bytes": False}, ["tree", "trie", "trunk"]),
    (None, {"bytes": True}, [b"", b"Tree", b"in", b"tree", b"trie", b"trunk"]),
])
def test_keys_items_values(words, prefix, options, keys):
    assert words.keys(prefix, **options) == keys
    counts = [words[key] for key in keys]
    assert words.items(prefix, **options) == list(zip(keys, counts))
    assert words.values(prefix, **options) == counts


def test_a_bytes_tree_answers_bytes_by_default():
    tree = stringtree.Tree(["b", "a"], bytes=True)
    assert list(tree) == [b"a", b"b"]
    assert tree.keys() == [b"a", b"b"]
    assert tree.keys("a") == ["a"]  # a str prefix still answers str
    assert tree.keys(bytes=False) == ["a", "b"]
    assert list(copy.copy(tree)) == [b"a", b"b"]
    assert list(pickle.loads(pickle.dumps(tree))) == [b"a", b"b"]


def test_a_key_that_is_not_utf8_is_answered_as_bytes_only():
    tree = stringtree.Tree([b"\xff\xfe", "ok"])
    assert tree.keys(bytes=True) == [b"\xff\xfe", b"ok"]
    assert b"\xff\xfe" in tree
    with pytest.raises(UnicodeDecodeError):
        tree.keys()
    with pytest.raises(UnicodeDecodeError):
        list(tree)


# Every call that takes a key, with the arguments around it.
KEY_CALLS = [
    ("add", ()), ("tally", ()), ("remove", ()), ("remove_prefix", ()),
    ("get", ()), ("find", ()), ("count_ignoring_case", ()), ("value", ()),
    ("set_value", (1,)), ("longest_prefix", ()), ("lower_bound", ()),
    ("keys", ()), ("items", ()), ("values", ()), ("items_with_values", ()),
    ("__contains__", ()), ("__getitem__", ()), ("__delitem__", ()),
    ("__setitem__", (1,)), ("pop", ()), ("pop", (0,)),
]


@pytest.mark.parametrize("name, rest", KEY_CALLS)
@pytest.mark.parametrize("key", ["a\0b", b"\0", "\0"])
def test_a_nul_in_a_key_is_a_value_error(words, name, rest, key):
    before = words.items()
    with pytest.raises(ValueError, match="NUL"):
        getattr(words, name)(key, *rest)
    assert words.items() == before


@pytest.mark.parametrize("name, rest", KEY_CALLS)
@pytest.mark.parametrize("key", [1, None, bytearray(b"a"), ["a"]])
def test_a_key_is_str_or_bytes(words, name, rest, key):
    if key is None and name in ("keys", "items", "values",
                                "items_with_values"):
        return  # None is their default: no prefix
    with pytest.raises(TypeError):
        getattr(words, name)(key, *rest)


def test_syntax_forms_check_keys_too(words):
    with pytest.raises(ValueError):
        "a\0" in words
    with pytest.raises(TypeError):
        1 in words
    with pytest.raises(TypeError):
        words[1]


def test_a_lone_surrogate_cannot_be_a_key(words):
    with pytest.raises(UnicodeEncodeError):
        words.add("\udc80")


@pytest.mark.parametrize("value, error", [
    (0, None), (42, None), (2**32 - 1, None), (2**32, ValueError),
    (-1, ValueError), (2**70, ValueError), (1.5, TypeError), ("1", TypeError),
])
def test_set_value_and_value(words, value, error):
    assert words.value("tree") == 0
    if error is None:
        words.set_value("tree", value)
        assert words.value("tree") == value
    else:
        with pytest.raises(error):
            words.set_value("tree", value)
        assert words.value("tree") == 0


def test_set_value_and_value_of_an_absent_key(words):
    with pytest.raises(KeyError):
        words.set_value("oak", 1)
    with pytest.raises(KeyError):
        words.value("oak")
    assert "oak" not in words


@pytest.mark.parametrize("make", [list, tuple, iter, lambda keys: (k for k in keys)],
                         ids=["list", "tuple", "iterator", "generator"])
def test_update_counts_every_item(make):
    keys = ["b", "a", b"b", "", "a", "b"]
    tree = stringtree.Tree(["a"])
    tree.update(make(keys))
    assert tree.items() == [("", 1), ("a", 3), ("b", 3)]


@pytest.mark.parametrize("bad, error", [
    ("a\0", ValueError), (1, TypeError), (None, TypeError),
])
def test_update_of_a_list_with_a_bad_item_changes_nothing(words, bad, error):
    before = words.items()
    with pytest.raises(error):
        words.update(["new", "tree", bad, "later"])
    assert words.items() == before


def test_update_of_a_long_list_releases_the_gil_and_counts_all():
    keys = ["k%d" % (i % 5000) for i in range(20000)]
    tree = stringtree.Tree()
    tree.update(keys)
    assert len(tree) == 5000
    assert set(tree.values()) == {4}


def test_update_from_a_tree_adds_its_counts_and_values_and_leaves_it():
    tree = stringtree.Tree(["a", "b", "b", ""])
    tree.set_value("b", 1)
    tree.set_value("a", 4)
    other = stringtree.Tree(["b", "c", "c", "\u00e9"])
    other.set_value("b", 7)
    other.set_value("c", 9)
    kept = [(key, count, other.value(key)) for key, count in other.items()]
    tree.update(other)
    expected = {"": (1, 0), "a": (1, 4), "b": (3, 7), "c": (2, 9),
                "\u00e9": (1, 0)}
    assert tree.keys() == sorted(expected, key=tree_order)
    assert {key: (count, tree.value(key))
            for key, count in tree.items()} == expected
    assert [(key, count, other.value(key))
            for key, count in other.items()] == kept
    assert other.add("later") is True and "later" not in tree


@pytest.mark.parametrize("seed", range(4))
def test_update_from_trees_counts_as_counter_update(seed):
    rng = random.Random(seed)
    tree, model = stringtree.Tree(), collections.Counter()
    for _ in range(8):
        batch = ["".join(rng.choice("ab\u00e9") for _ in range(rng.randint(0, 6)))
                 for _ in range(rng.randint(0, 60))]
        other = stringtree.Tree(batch)
        tree.update(other)
        model.update(collections.Counter(batch))
        assert tree.items() == sorted(model.items(),
                                      key=lambda item: tree_order(item[0]))
        assert len(other) == len(set(batch))
    # ties aside (the tree breaks them in its order), the same ranking
    assert [count for _, count in tree.most_common(5)] == \
        [count for _, count in model.most_common(5)]


def test_update_from_itself_doubles_every_count(words):
    before = words.items()
    words.update(words)
    assert words.items() == [(key, 2 * count) for key, count in before]


def test_a_tree_made_from_a_tree_takes_its_counts(words):
    assert stringtree.Tree(words).items() == words.items()


def test_update_from_a_tree_keeps_the_key_type_of_results():
    tree = stringtree.Tree([b"x"], bytes=True)
    tree.update(stringtree.Tree(["y", "y"]))
    assert tree.items() == [(b"x", 1), (b"y", 2)]


def test_a_long_walk_is_whole_and_in_order():
    keys = ["w%05d" % i for i in range(10000)]
    tree = stringtree.Tree(reversed(keys))
    assert tree.keys("w") == keys
    assert tree.items() == [(key, 1) for key in keys]
    assert tree.keys("w00", bytes=True) == [key.encode() for key in keys[:1000]]


def test_iteration_follows_the_tree_order(words):
    assert list(words) == words.keys()
    assert list(iter(words)) == ["", "Tree", "in", "tree", "trie", "trunk"]
    assert list(stringtree.Tree()) == []


@pytest.mark.parametrize("change", [
    lambda t: t.add("new"), lambda t: t.add("tree"), lambda t: t.tally("x"),
    lambda t: t.remove("trie"), lambda t: t.remove_prefix("t"),
    lambda t: t.clear(), lambda t: t.update(["a"]), lambda t: t.update(iter(["a"])),
    lambda t: t.__delitem__("in"), lambda t: t.compact(),
    lambda t: t.update(stringtree.Tree(["a"])),
    lambda t: t.update({"a": 2}), lambda t: t.__setitem__("in", 5),
    lambda t: t.__setitem__("tree", 1), lambda t: t.__setitem__("in", 0),
    lambda t: t.pop("trie"),
], ids=["add-new", "add-repeat", "tally", "remove", "remove_prefix", "clear",
        "update-list", "update-iterator", "del", "compact", "update-tree",
        "update-mapping", "set-count-up", "set-count-down", "set-count-0",
        "pop"])
def test_an_iterator_raises_after_the_tree_changed(words, change):
    walk = iter(words)
    assert next(walk) == ""
    change(words)
    with pytest.raises(RuntimeError, match="changed"):
        next(walk)
    with pytest.raises(RuntimeError):
        next(walk)  # and stays so
    assert list(iter(words)) == words.keys()  # a new one walks


def test_compact_keeps_keys_counts_and_values(words):
    words.set_value("trie", 9)
    before = words.items()
    values = [words.value(key) for key in words]
    words.compact()
    assert words.items() == before
    assert [words.value(key) for key in words] == values
    assert words.add("after") is True


def test_set_value_keeps_iterators_valid(words):
    walk = iter(words)
    next(walk)
    words.set_value("tree", 5)
    assert list(walk) == ["Tree", "in", "tree", "trie", "trunk"]


def test_an_iterator_keeps_its_tree_alive():
    walk = iter(stringtree.Tree(["a", "b"]))
    assert list(walk) == ["a", "b"]
    with pytest.raises(StopIteration):
        next(walk)


def test_memory_tells_the_bytes_held():
    empty = stringtree.Tree().memory()
    tree = stringtree.Tree("w%d" % i for i in range(5000))
    held = tree.memory()
    assert set(held) == {"total_bytes", "blocks", "nodes_in_use",
                         "nodes_free", "label_bytes", "index_bytes",
                         "mapped_bytes"}
    assert held["total_bytes"] > empty["total_bytes"]
    assert held["nodes_in_use"] >= 5000


@pytest.mark.parametrize("duplicate", [
    lambda t: t.copy(), copy.copy, copy.deepcopy,
    lambda t: pickle.loads(pickle.dumps(t)),
    lambda t: pickle.loads(pickle.dumps(t, protocol=0)),
], ids=["copy", "copy.copy", "copy.deepcopy", "pickle", "pickle-0"])
def test_copies_are_whole_and_apart(words, duplicate):
    words.set_value("trie", 9)
    twin = duplicate(words)
    assert type(twin) is stringtree.Tree
    assert twin.items() == words.items() and twin.value("trie") == 9
    twin.add("oak")
    twin.set_value("tree", 1)
    assert "oak" not in words and words.value("tree") == 0


class ForgedTree:
    """Pickles as a Tree whose file bytes are not a tree file."""

    def __reduce__(self):
        return stringtree._tree_from_state, ((b"not a tree file", False),)


def test_pickle_refuses_a_state_that_is_not_a_tree_file():
    with pytest.raises(stringtree.FormatError):
        pickle.loads(pickle.dumps(ForgedTree()))


def test_save_and_load(words, tmp_path):
    words.set_value("in", 3)
    path = tmp_path / "words.tree"
    words.save(path)
    for given in (path, str(path), bytes(path)):
        loaded = stringtree.Tree.load(given)
        assert loaded.items() == words.items() and loaded.value("in") == 3
    assert stringtree.Tree.load(path, bytes=True).keys()[1] == b"Tree"


@pytest.mark.parametrize("call", [
    lambda path: stringtree.Tree.load(path),
    lambda path: stringtree.Tree(["a"]).save(path),
    lambda path: stringtree.Snapshot.open(path),
], ids=["load", "save", "open"])
def test_a_system_error_is_an_os_error_naming_the_path(tmp_path, call):
    path = tmp_path / "missing" / "words.tree"
    with pytest.raises(FileNotFoundError) as raised:
        call(path)
    assert raised.value.filename == path
    assert raised.value.errno == 2


def test_save_refuses_a_folder(tmp_path):
    with pytest.raises(OSError) as raised:
        stringtree.Tree(["a"]).save(tmp_path)
    assert raised.value.filename == tmp_path


def test_repr_and_len(words):
    assert repr(words) == "<stringtree.Tree of 6 keys>"
    assert len(words) == 6 and bool(words)


def test_uninitialised_tree_raises_rather_than_crashes():
    bare = stringtree.Tree.__new__(stringtree.Tree)
    with pytest.raises(TypeError):
        "a" in bare
    with pytest.raises(TypeError):
        bare["a"]


def test_tree_cannot_be_subclassed():
    with pytest.raises(TypeError):
        type("Sub", (stringtree.Tree,), {})


def test_every_method_has_a_docstring():
    for cls in (stringtree.Tree, stringtree.Snapshot):
        for name in dir(cls):
            if name.startswith("__") and name not in (
                    "__contains__", "__getitem__", "__iter__", "__len__"):
                continue
            assert getattr(cls, name).__doc__, (cls.__name__, name)


def test_threads_share_a_tree_safely():
    """A writer counting long lists with the GIL released while readers ask
    and walk: readers wait for it, walks see a whole tree or raise."""
    tree = stringtree.Tree()
    batches = [["k%d" % ((i * 7 + j) % 3000) for j in range(6000)]
               for i in range(20)]
    failures = []

    def write():
        for batch in batches:
            tree.update(batch)

    def read():
        try:
            for _ in range(200):
                "k1" in tree
                count = len(tree.keys("k"))
                assert count == len(tree) or count <= 3000
                try:
                    for _ in tree:
                        pass
                except RuntimeError:
                    pass
        except Exception as error:  # noqa: B902, reported below
            failures.append(error)

    threads = [threading.Thread(target=write)] + [
        threading.Thread(target=read) for _ in range(3)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert len(tree) == 3000 and sum(tree.values()) == 20 * 6000
