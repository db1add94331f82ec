// Writing a tree file (FileConstants.h, docs/FORMAT.md) from any node view
// (search/NodeView.h): the tree's, when a CStringTree is saved, or a mapped
// file's, when a snapshot is saved again with no tree built in between.
//
// The records are made from the last one back to the first: each subtree is
// written before its parent's record, so the parent knows where each child
// starts when its own record is made.
//
//   file order:   [root][a...][a's children ...][b...][b's children ...]
//   made in:        5     4          3             2          1
//
// The view is walked three times: a survey finds which payloads the file
// keeps and counts the labels for the pool; a measuring walk sizes the
// records, so that the file's size and each record's place are known before
// anything is written; the last walk writes them into the file space
// (FileSpace.h), a chunk at a time from the back. The checksum then reads
// the node section back in file order.
//
// The walks are RecordWalk.h's, on several threads ParallelWalk.h's; the
// records' bytes, the chunk they go into and the header are RecordWriter's
// (RecordWriter.h).
#ifndef STRINGTREE_TREE_FILE_FILEWRITER_H
#define STRINGTREE_TREE_FILE_FILEWRITER_H

#include "tree/file/FileSpace.h"
#include "tree/file/LabelPool.h"
#include "tree/file/ParallelWalk.h"
#include "tree/file/RecordWalk.h"
#include "tree/file/RecordWriter.h"

#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

// Writes the tree file of view, which holds `strings` strings, into space.
// strings sizes the label pool's table; the header's count is the walk's
// own, so any count that gives the table the same size (SameFileFor) gives
// the same file. Returns the header's count. With threads above 1 the
// records of a large tree are put by that many threads (the view must
// then be safe to read from several): the file is the same.
template <typename View>
uint64_t WriteTreeFile(const View &view, size_t strings, FileSpace &space,
                       FileVersion version = FileVersion::kVersion3,
                       unsigned threads = 1) {
  RecordWriter out(view.Sorted() ? file::kSorted : 0u, version, strings);
  auto plan =
      threads > 1 ? PlanParts(view, threads) : PartPlan<typename View::Node>{};
  out.AddFlags(!plan.parts.empty() && out.Pools()
                   ? SurveyInParts(view, out, plan, threads)
                   : Survey(view, out));
  WalkTotals totals;
  if (!plan.parts.empty()) {
    totals = PutRecordsInParts(view, out, space, plan, threads);
  } else {
    PutRecords(view, out); // measures
    out.StartWriting(space);
    totals = PutRecords(view, out);
  }
  out.Finish(totals.strings, totals.nodes, totals.longest);
  return totals.strings;
}

// Whether WriteTreeFile writes the same file given any string count from
// fewest to most: they size the label pool's table alike.
inline bool SameFileFor(size_t fewest, size_t most) {
  return LabelPool::Slots(fewest) == LabelPool::Slots(most);
}

// The tree file of view, in memory, handed to put in one run.
template <typename View>
void WriteTreeFile(const View &view, size_t strings, const ByteSink &put,
                   FileVersion version = FileVersion::kVersion3) {
  MemorySpace space;
  WriteTreeFile(view, strings, space, version);
  put(space.Bytes().data(), space.Bytes().size());
}

} // namespace stringtree::detail

#endif
