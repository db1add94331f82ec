/// \file SaveOptions.h
/// How a tree file is written: by CStringTree::Save, SpilledRuns and
/// stringtree::MergeTreeFiles.
#ifndef STRINGTREE_TREE_SAVEOPTIONS_H
#define STRINGTREE_TREE_SAVEOPTIONS_H

namespace stringtree {

/// The file's bytes do not depend on these.
struct SaveOptions {
  /// The threads that write a large tree, the caller's among them: they
  /// read and hash the labels of its subtrees, which the caller counts for
  /// the label pool in one walk's order, then measure and write those
  /// subtrees' records while the caller writes the rest. A tree whose
  /// branches do not spread over them (a small one, one long chain) is
  /// written by the caller alone. What it gains grows with the tree: a
  /// large tree's walks are the save's time (bench/results/scale-count.md).
  unsigned threads = 1;
};

} // namespace stringtree

#endif
