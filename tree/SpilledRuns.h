/// \file SpilledRuns.h
/// Counting more strings than memory holds: fill a sorted CStringTree, and
/// whenever it grows past the memory you give it (HeldBytes()), Spill it: it
/// is written as a sorted run, a tree file with no name in a temporary
/// folder, and emptied. At the end Merge writes the union of the runs as
/// one tree file, the one CStringTree::Save writes of a tree that held every
/// string, reading the runs node by node (as stringtree::MergeTreeFiles
/// does), so memory does not grow with them. Counts add (at most
/// INT32_MAX); a string's value is the last nonzero one among the runs that
/// hold it, as the one tree would keep a value set before a spill when its
/// string comes again after it (so a value set back to 0 after a spill is
/// not kept: set values once the counting is done).
///
///     stringtree::SpilledRuns runs;
///     CStringTree tree;
///     for (const std::string &word : words) {
///       tree.Add(word);
///       if (tree.HeldBytes() > bound) {
///         runs.Spill(tree);
///       }
///     }
///     runs.Spill(tree);
///     runs.Merge("counts.tree");
///
/// The runs have no names: the system removes them when the SpilledRuns
/// goes, or when the process ends, even killed, so nothing is left behind.
/// A SpilledRuns is used by one thread at a time.
#ifndef STRINGTREE_TREE_SPILLEDRUNS_H
#define STRINGTREE_TREE_SPILLEDRUNS_H

#include "tree/StringTree.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace stringtree {

class SpilledRuns {
public:
  /// Runs go into folder; by default TMPDIR's, or /tmp.
  SpilledRuns();
  explicit SpilledRuns(std::string folder);
  ~SpilledRuns(); ///< closes the runs, which the system then removes
  SpilledRuns(SpilledRuns &&other) noexcept;
  SpilledRuns &operator=(SpilledRuns &&other) noexcept;
  SpilledRuns(const SpilledRuns &) = delete;
  SpilledRuns &operator=(const SpilledRuns &) = delete;

  /// Writes tree as one more run, then empties it (CStringTree::Purge), so
  /// its memory goes back to the heap; an empty tree writes no run. The
  /// tree must be sorted: an unsorted one is std::invalid_argument, as no
  /// merge can keep the order its strings came in. A run that cannot be
  /// written (no unnamed file, a full disk) throws std::system_error naming
  /// the folder and leaves the tree as it was. options: as in
  /// CStringTree::Save.
  void Spill(CStringTree &tree, const SaveOptions &options = {});

  size_t Runs() const noexcept { return runs.size(); }
  uint64_t Bytes() const noexcept; ///< of every run written

  /// Writes the union of the runs to output, replaced as Save replaces a
  /// file (never left half written), or to a stream. No run at all writes
  /// an empty sorted tree's file. The runs stay, so Merge may be called
  /// again. Each run is checked as it is read (stringtree::FormatError
  /// when one was damaged on the disk). Returns the number of distinct
  /// strings written. options: as in CStringTree::Save.
  size_t Merge(const char *output, const SaveOptions &options = {}) const;
  size_t Merge(std::ostream &output, const SaveOptions &options = {}) const;

private:
  struct Run {
    int descriptor;
    uint64_t size;
  };
  void CloseRuns() noexcept;

  std::string folder;
  std::vector<Run> runs;
};

} // namespace stringtree

#endif
