"""Counting tries of str or bytes keys.

Tree counts keys, keeps a 32-bit value with each and answers prefix
questions in order; Snapshot maps a saved tree file read-only and answers
the same queries from it. FormatError (a ValueError) is raised for a file
that is not a sound tree file.
"""

from ._stringtree import (
    FormatError,
    Snapshot,
    SnapshotIterator,
    Tree,
    TreeIterator,
    __version__,
)

__all__ = ["FormatError", "Snapshot", "Tree", "__version__"]
