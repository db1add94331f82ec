"""Counting tries of str or bytes keys.

Tree counts keys, keeps a 32-bit value with each and answers prefix
questions in order; Snapshot maps a saved tree file read-only and answers
the same queries from it. FormatError (a ValueError) is raised for a file
that is not a sound tree file.
"""

from . import _stringtree
from ._stringtree import (
    FormatError,
    Snapshot,
    SnapshotIterator,
    Tree,
    TreeIterator,
    __version__,
)

__all__ = ["FormatError", "Snapshot", "Tree", "__version__"]


def _tree_from_state(state):
    """A pickled Tree again (Tree.__reduce__ names this function, which
    pickle finds by its name)."""
    return _stringtree._tree_from_state(state)
