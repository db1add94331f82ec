"""stringtree.Snapshot: the tree's queries on a mapped file, closing, and
files that are not sound tree files."""
import pytest

import stringtree


@pytest.fixture
def saved(words, tmp_path):
    words.set_value("trunk", 42)
    path = tmp_path / "words.tree"
    words.save(path)
    return words, path


# The read-only queries, each with arguments: the snapshot answers as the
# tree it was saved from.
QUERIES = [
    ("__len__", ()), ("__contains__", ("tree",)), ("__contains__", ("oak",)),
    ("__getitem__", ("tree",)), ("get", ("tree",)), ("get", ("oak", 0)),
    ("find", ("TREE", False)), ("count_ignoring_case", ("TREE",)),
    ("value", ("trunk",)), ("longest_prefix", ("treetop",)),
    ("longest_prefix", (b"trunks",)), ("lower_bound", ("tri",)),
    ("lower_bound", ("z",)), ("keys", ()), ("keys", ("tr",)),
    ("keys", (b"tr",)), ("items", ("t",)), ("values", ()),
]


@pytest.mark.parametrize("name, arguments", QUERIES)
def test_a_snapshot_answers_as_its_tree(saved, name, arguments):
    tree, path = saved
    with stringtree.Snapshot.open(path) as mapped:
        assert getattr(mapped, name)(*arguments) == \
            getattr(tree, name)(*arguments)


def test_snapshot_iteration_segments_and_keyword_forms(saved):
    tree, path = saved
    with stringtree.Snapshot.open(path) as mapped:
        assert list(mapped) == list(tree)
        assert mapped.keys("TR", case=False) == tree.keys("TR", case=False)
        assert mapped.keys(bytes=True) == tree.keys(bytes=True)
        assert mapped.longest_prefix("in/x", separator="/") == ("in", 1, 0)
    with stringtree.Snapshot.open(path, bytes=True) as mapped:
        assert list(mapped) == tree.keys(bytes=True)


def test_missing_keys_raise_key_error(saved):
    _, path = saved
    with stringtree.Snapshot.open(path) as mapped:
        with pytest.raises(KeyError):
            mapped["oak"]
        with pytest.raises(KeyError):
            mapped.value("oak")
        with pytest.raises(ValueError):
            "a\0" in mapped


def test_open_verify_save_and_facts(saved, tmp_path):
    tree, path = saved
    mapped = stringtree.Snapshot.open(str(path))
    mapped.verify()
    assert mapped.nbytes == path.stat().st_size
    assert not mapped.closed
    assert repr(mapped) == "<stringtree.Snapshot of 6 keys>"
    again = tmp_path / "again.tree"
    mapped.save(again)
    assert stringtree.Tree.load(again).items() == tree.items()
    mapped.close()
    assert mapped.closed and repr(mapped) == "<stringtree.Snapshot, closed>"
    mapped.close()  # a second close does nothing


CLOSED_CALLS = QUERIES + [("verify", ()), ("__iter__", ()), ("__bool__", ())]


@pytest.mark.parametrize("name, arguments", CLOSED_CALLS)
def test_every_call_after_close_raises(saved, name, arguments):
    _, path = saved
    with stringtree.Snapshot.open(path) as mapped:
        pass
    with pytest.raises(ValueError, match="closed"):
        getattr(mapped, name)(*arguments)


def test_syntax_forms_and_iterators_after_close_raise(saved, tmp_path):
    _, path = saved
    mapped = stringtree.Snapshot.open(path)
    walk = iter(mapped)
    assert next(walk) == ""
    mapped.close()
    for use in (lambda: "tree" in mapped, lambda: mapped["tree"],
                lambda: len(mapped), lambda: next(walk),
                lambda: mapped.nbytes, lambda: mapped.save(tmp_path / "x")):
        with pytest.raises(ValueError, match="closed"):
            use()


def test_a_with_block_closes_on_an_exception(saved):
    _, path = saved
    with pytest.raises(ZeroDivisionError):
        with stringtree.Snapshot.open(path) as mapped:
            1 / 0
    assert mapped.closed


def test_a_snapshot_outlives_its_file_name(saved):
    tree, path = saved
    with stringtree.Snapshot.open(path) as mapped:
        path.unlink()
        assert mapped.items() == tree.items()


# Damage done to a sound file's bytes, each one that a header check or a
# full check finds.
def truncated(data):
    return data[: len(data) // 2]


def flipped(at):
    def damage(data):
        data = bytearray(data)
        data[at % len(data)] ^= 0x40
        return bytes(data)
    return damage


DAMAGE = {
    "empty": lambda data: b"",
    "not-a-tree-file": lambda data: b"words, one a line\n" * 8,
    "truncated": truncated,
    "header-only": lambda data: data[:64],
    "magic": flipped(0),
    "header-byte": flipped(20),
    "last-byte": flipped(-1),
    "middle-byte": lambda data: flipped(len(data) // 2)(data),
    "appended": lambda data: data + b"\0",
}


@pytest.fixture
def sound_file(tmp_path):
    tree = stringtree.Tree("w%03d" % i for i in range(300))
    tree.set_value("w007", 7)
    path = tmp_path / "sound.tree"
    tree.save(path)
    return path.read_bytes()


@pytest.mark.parametrize("damage", DAMAGE.values(), ids=DAMAGE.keys())
def test_damaged_files_raise_format_error(sound_file, tmp_path, damage):
    path = tmp_path / "damaged.tree"
    path.write_bytes(damage(sound_file))
    with pytest.raises(stringtree.FormatError) as raised:
        stringtree.Tree.load(path)
    assert isinstance(raised.value, ValueError)
    assert raised.value.filename == path
    assert isinstance(raised.value.offset, int)
    assert "offset" in str(raised.value)
    # A snapshot may map it (Open checks the header only); verify() finds
    # the fault, and no query crashes.
    try:
        mapped = stringtree.Snapshot.open(path)
    except stringtree.FormatError:
        return
    with mapped:
        with pytest.raises(stringtree.FormatError):
            mapped.verify()
        for query in (lambda: "w007" in mapped, lambda: mapped.keys("w0"),
                      lambda: list(mapped), lambda: mapped.lower_bound("w1"),
                      lambda: mapped.longest_prefix("w0077"),
                      lambda: mapped.find("W007", False)):
            try:
                query()
            except stringtree.FormatError:
                pass


def test_a_folder_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as raised:
        stringtree.Snapshot.open(tmp_path)
    assert raised.value.filename == tmp_path
