"""What a careless or hostile caller meets: objects that were never
initialised (Tree.__new__(Tree), a pickle that makes one), an __init__ run
twice, pickles cut or changed at any byte, arguments of the wrong type,
paths that are not regular files. Each raises a Python error, never
crashes."""
import copy
import errno
import io
import os
import pickle
import pickletools
import random
import stat

import pytest

import stringtree
from stringtree import Snapshot, Tree

NEVER = "the object was never initialised"

# Every method bound on each class, with arguments it takes: on an object
# never initialised, only the missing object can raise.
TREE_CALLS = {
    "__bool__": (), "__contains__": ("a",), "__copy__": (),
    "__deepcopy__": ({},), "__delitem__": ("a",), "__eq__": (None,),
    "__getitem__": ("a",), "__iter__": (), "__len__": (), "__reduce__": (),
    "__repr__": (), "__setitem__": ("a", 1), "add": ("a",), "clear": (),
    "compact": (), "complete_near": ("a",), "copy": (),
    "count_ignoring_case": ("a",), "find": ("a",), "get": ("a",),
    "items": (), "items_with_values": (), "keys": (),
    "longest_prefix": ("a",), "lower_bound": ("a",), "matching": ("*",),
    "memory": (), "most_common": (), "near": ("a",), "pop": ("a", 0),
    "remove": ("a",), "remove_prefix": ("a",), "save": ("unused.tree",),
    "set_value": ("a", 1), "tally": ("a",), "top_by_value": (),
    "total": (), "update": (["a"],), "value": ("a",), "values": (),
}
SNAPSHOT_CALLS = {
    "__bool__": (), "__contains__": ("a",), "__enter__": (),
    "__exit__": (None, None, None), "__getitem__": ("a",), "__iter__": (),
    "__len__": (), "__repr__": (), "close": (), "complete_near": ("a",),
    "count_ignoring_case": ("a",), "find": ("a",), "get": ("a",),
    "items": (), "items_with_values": (), "keys": (), "longest_prefix": ("a",),
    "lower_bound": ("a",), "matching": ("*",), "most_common": (),
    "near": ("a",), "save": ("unused.tree",), "top_by_value": (),
    "total": (), "value": ("a",), "values": (), "verify": (),
}
# What is bound on each class but is not a method of an object: the
# constructors, the properties (read below) and a Tree's __hash__, None as
# a tree compares by what it holds.
NOT_CALLED = {Tree: {"__doc__", "__module__", "__init__", "load",
                     "__hash__"},
              Snapshot: {"__doc__", "__module__", "__init__", "open"}}
PROPERTIES = {Tree: set(), Snapshot: {"closed", "nbytes"}}
CLASSES = [(Tree, TREE_CALLS), (Snapshot, SNAPSHOT_CALLS)]
IDS = ["Tree", "Snapshot"]


@pytest.mark.parametrize("cls, calls", CLASSES, ids=IDS)
def test_the_tables_name_every_method(cls, calls):
    assert set(vars(cls)) == set(calls) | NOT_CALLED[cls] | PROPERTIES[cls]


@pytest.mark.parametrize("cls, calls", CLASSES, ids=IDS)
def test_every_method_of_an_object_never_initialised_raises(cls, calls,
                                                            tmp_path):
    bare = cls.__new__(cls)
    for name, arguments in calls.items():
        if name == "save":
            arguments = (tmp_path / "unused.tree",)
        with pytest.raises(TypeError, match=NEVER):
            getattr(bare, name)(*arguments)
    for name in PROPERTIES[cls]:
        with pytest.raises(TypeError, match=NEVER):
            getattr(bare, name)
    assert not os.listdir(tmp_path)


def entered(bare):
    with bare:
        pass


def deleted(bare):
    del bare["a"]


def assigned(bare):
    bare["a"] = 1


# The syntax forms and the library calls that reach the slots and methods
# of each class.
COMMON_FORMS = [
    len, bool, repr, str, iter, list, lambda bare: "a" in bare,
    lambda bare: bare["a"], lambda bare: bare.get("a", 0),
    lambda bare: Tree(bare), lambda bare: Tree().update(bare),
]
FORMS = {
    Tree: COMMON_FORMS + [deleted, assigned, copy.copy, copy.deepcopy,
                          pickle.dumps, lambda bare: bare == Tree(),
                          lambda bare: Tree() == bare,
                          lambda bare: Tree() != bare,
                          lambda bare: bare.pop("a", 0)],
    Snapshot: COMMON_FORMS + [entered],
}


@pytest.mark.parametrize("cls", [Tree, Snapshot], ids=IDS)
def test_the_syntax_forms_of_an_object_never_initialised_raise(cls):
    bare = cls.__new__(cls)
    for form in FORMS[cls]:
        with pytest.raises(TypeError, match=NEVER):
            form(bare)


@pytest.mark.parametrize("cls", [Tree, Snapshot], ids=IDS)
def test_random_calls_on_objects_never_initialised_raise_type_error(cls):
    """Every method and property, with arguments drawn at random (of right
    and wrong types and numbers): a TypeError each time, never a crash."""
    pool = ["a", b"a", "", 0, 1, -1, 2 ** 70, None, True, 1.5, ["a"],
            (b"x", False), {}, object(), cls.__new__(cls), Tree(["a"])]
    names = sorted(set(vars(cls)) - NOT_CALLED[cls])
    draw = random.Random(1)
    for _ in range(2000):
        name = draw.choice(names)
        arguments = [draw.choice(pool) for _ in range(draw.randrange(4))]
        with pytest.raises(TypeError):
            getattr(cls.__new__(cls), name)(*arguments)


def test_iterators_never_initialised_raise():
    for cls in (stringtree.TreeIterator, stringtree.SnapshotIterator):
        bare = cls.__new__(cls)
        for use in (next, iter, lambda it: it.__next__()):
            with pytest.raises(TypeError, match=NEVER):
                use(bare)


def test_init_runs_once():
    bare = Tree.__new__(Tree)
    Tree.__init__(bare, ["a"], bytes=True)
    assert bare.items() == [(b"a", 1)]
    made = Tree(["b"])
    for tree, kept in ((bare, [(b"a", 1)]), (made, [("b", 1)])):
        with pytest.raises(TypeError, match="initialised already"):
            tree.__init__(["c"])
        with pytest.raises(TypeError, match="initialised already"):
            Tree.__init__(tree)
        assert tree.items() == kept
    with pytest.raises(TypeError):
        Tree.__init__(Snapshot.__new__(Snapshot))
    with pytest.raises(TypeError):
        Snapshot.__init__(Snapshot.__new__(Snapshot))
    assert Tree.__init__.__doc__.startswith("__init__(self")


# Pickles made by hand: the class called alone (an object never
# initialised), with a state set on it after (there is no __setstate__ to
# run, once or twice: a Tree pickles through __reduce__), a sound tree's
# state set again.
BARE = b"\x80\x02cstringtree\nTree\nq\x00)\x81q\x01."
BARE_WITH_STATE = b"\x80\x02cstringtree\nTree\nq\x00)\x81q\x01}b."


def test_hand_made_pickles_never_reach_an_object_never_initialised():
    bare = pickle.loads(BARE)
    with pytest.raises(TypeError, match=NEVER):
        bare.add("x")
    with pytest.raises(TypeError, match=NEVER):
        len(bare)
    assert not hasattr(Tree, "__setstate__")
    with pytest.raises(AttributeError):
        pickle.loads(BARE_WITH_STATE)
    sound = pickle.dumps(Tree(["a"]), protocol=2)
    with pytest.raises(AttributeError):
        pickle.loads(sound[:-1] + b"}b.")


def exercise(loaded):
    """Uses whatever a damaged pickle loaded, when it is a tree."""
    if isinstance(loaded, Tree):
        list(loaded)
        loaded.items(bytes=True)
        loaded.most_common()
        loaded.add(b"x")
        pickle.loads(pickle.dumps(loaded))


def memo_within_reach(data):
    """Whether every memo index data names is small: the C unpickler makes
    room up to the index a PUT names, so a changed one can ask it for
    gigabytes, at no cost to the module. The pure Python unpickler keeps its
    memo in a dict and reads every pickle."""
    try:
        for opcode, argument, _ in pickletools.genops(data):
            if opcode.name in ("PUT", "BINPUT", "LONG_BINPUT") and \
                    int(argument) > 1 << 16:
                return False
    except Exception:  # noqa: BLE001 - damaged further on: read up to there
        pass
    return True


def load_or_raise(data):
    """Loads data or raises an ordinary exception, never a SystemError
    (which tells of a C call that failed without saying why), with each
    unpickler that can take it."""
    loaders = [lambda: pickle._Unpickler(io.BytesIO(data)).load()]
    if memo_within_reach(data):
        loaders.append(lambda: pickle.loads(data))
    for load in loaders:
        try:
            exercise(load())
        except SystemError:
            raise
        except Exception:  # noqa: BLE001 - any clean error is an answer
            pass


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickles_cut_or_changed_at_every_byte_load_or_raise(protocol):
    tree = Tree(["tree", "trie", "tree", "", "\u00e9t\u00e9"], bytes=True)
    tree.set_value("trie", 7)
    data = pickle.dumps(tree, protocol=protocol)
    assert list(pickle.loads(data)) == list(tree)
    for end in range(len(data)):
        with pytest.raises(Exception):
            pickle.loads(data[:end])
    for at in range(len(data)):
        for change in (0x01, 0x20, 0x80, 0xFF):
            damaged = bytearray(data)
            damaged[at] ^= change
            load_or_raise(bytes(damaged))


# Calls with arguments of the wrong type: TypeError, as Python's own do.
WRONG_TYPES = [
    lambda t: t.add(1), lambda t: t.tally(None), lambda t: t.find(["a"]),
    lambda t: t.keys(1), lambda t: t.lower_bound("a", bytes="yes"),
    lambda t: t.longest_prefix("a", separator=1),
    lambda t: t.most_common("3"), lambda t: t.top_by_value(1.5),
    lambda t: t.complete_near("a", 1, "3"), lambda t: t.near("a", "1"),
    lambda t: t.near("a", transpositions="yes"),
    lambda t: t.set_value("a", "1"), lambda t: t.update(5),
    lambda t: t.update({"a": "1"}), lambda t: t.update({1: 1}),
    lambda t: t.__setitem__("a", 1.5), lambda t: t.pop(1), lambda t: t.pop(),
    lambda t: t.total(1), lambda t: t.items_with_values(1),
    lambda t: t.save(1), lambda t: t.__deepcopy__(),
    lambda t: t.get(), lambda t: Tree(5), lambda t: Tree(bytes="yes"),
    lambda t: Tree.load(1), lambda t: Snapshot.open(1),
    lambda t: stringtree._tree_from_state(5),
    lambda t: stringtree._tree_from_state(("not bytes", False)),
    lambda t: stringtree._tree_from_state((b"", 1)),
    lambda t: stringtree._tree_from_state((bytearray(b""), False)),
]


@pytest.mark.parametrize("call", WRONG_TYPES)
def test_an_argument_of_the_wrong_type_is_a_type_error(words, call):
    before = words.items()
    with pytest.raises(TypeError):
        call(words)
    assert words.items() == before


def test_a_count_of_answers_beyond_every_key_gives_every_key(words):
    assert words.most_common(2 ** 70) == words.most_common()
    assert words.most_common(-2 ** 70) == []  # as Counter.most_common
    with pytest.raises(ValueError, match="never negative"):
        words.complete_near("t", 1, -2 ** 70)


def fifo(tmp_path):
    path = tmp_path / "fifo"
    os.mkfifo(path)
    return path


def stdin(tmp_path):
    if stat.S_ISREG(os.stat("/dev/stdin").st_mode):
        pytest.skip("stdin is a regular file here")
    return "/dev/stdin"


# Paths that are not regular files: an OSError whose errno tells the kind
# (EINVAL: errno has no word for a file of the wrong kind), never a
# PermissionError.
NOT_REGULAR = [
    (lambda tmp_path: "/dev/null", errno.EINVAL, "not a regular file"),
    (fifo, errno.EINVAL, "not a regular file"),
    (stdin, errno.EINVAL, "not a regular file"),
    (lambda tmp_path: tmp_path, errno.EISDIR, "Is a directory"),
]
CALLS = [Tree.load, Snapshot.open, lambda path: Tree(["a"]).save(path)]


@pytest.mark.parametrize("make, code, message", NOT_REGULAR,
                         ids=["device", "fifo", "stdin", "folder"])
@pytest.mark.parametrize("call", CALLS, ids=["load", "open", "save"])
def test_a_path_that_is_not_a_regular_file_is_an_os_error_of_its_kind(
        tmp_path, make, code, message, call):
    path = make(tmp_path)
    with pytest.raises(OSError) as raised:
        call(path)
    assert not isinstance(raised.value, PermissionError)
    assert raised.value.errno == code
    assert raised.value.strerror == message
    assert raised.value.filename == path
    assert isinstance(raised.value, IsADirectoryError) == (
        code == errno.EISDIR)
