"""Helpers of the package's tests: the tree's order as a sort key, and a
small tree to ask."""
import os
import sys

import pytest

import stringtree

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))


def encoded(key):
    return key if isinstance(key, bytes) else key.encode("utf-8")


def tree_order(key):
    """The tree's order: UTF-8 bytes compared as signed bytes (0x80-0xFF
    before the ASCII bytes)."""
    return bytes(byte ^ 0x80 for byte in encoded(key))


@pytest.fixture
def words():
    """Counts: tree 2, Tree 1, trie 1, trunk 1, in 1, and the empty key."""
    return stringtree.Tree(["tree", "trie", "tree", "Tree", "trunk", "in",
                            ""])


def pytest_report_header(config):
    return "stringtree %s from %s, Python %s" % (
        stringtree.__version__, os.path.dirname(stringtree.__file__),
        sys.executable)
