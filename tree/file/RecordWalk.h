// The walks of a tree file's writer over a node view (search/NodeView.h):
// the survey before any record is made, and the walk that puts every
// record, last first, into a RecordWriter (RecordWriter.h); ParallelWalk.h
// shares both out among threads.
#ifndef STRINGTREE_TREE_FILE_RECORDWALK_H
#define STRINGTREE_TREE_FILE_RECORDWALK_H

#include "tree/file/RecordWriter.h"
#include "tree/search/Traversal.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stringtree::detail {

// The walk before any record is made: which payloads the file keeps
// (counts and values are left out when they say nothing: every count 1,
// every value 0), and, for a file with a label pool, every label counted by
// the pool (LabelPool.h), which is then placed.
// What node says of the payloads: a leaf's or an end marker's count other
// than 1 means the file keeps counts, a value other than 0 values.
template <typename View>
uint32_t PayloadFlags(const View &view, const typename View::Node &node) {
  if (view.HasChildren(node)) {
    return 0;
  }
  return (view.Count(node) != 1 ? file::kCounts : 0u) |
         (view.Value(node) != 0 ? file::kValues : 0u);
}

template <typename View> uint32_t Survey(const View &view, RecordWriter &out) {
  constexpr uint32_t kBoth = file::kCounts | file::kValues;
  uint32_t flags = 0;
  std::string scratch;
  const bool pools = out.Pools();
  ForEachBelow(view, view.Root(), [&](const typename View::Node &node, size_t) {
    flags |= PayloadFlags(view, node);
    if (pools) {
      const std::string_view label = LabelBytes(view.Label(node), scratch);
      if (!label.empty()) {
        out.CountLabel(label);
      }
    }
    return pools || flags != kBoth;
  });
  if (pools) {
    out.PlaceLabels();
  }
  return flags;
}

// What a walk over the records counted, for the header.
struct WalkTotals {
  uint64_t strings = 0, nodes = 0, longest = 0;

  void Add(const WalkTotals &other) {
    strings += other.strings;
    nodes += other.nodes;
    longest = std::max(longest, other.longest);
  }
};

// A subtree whose records are put apart from the rest (by another thread):
// its top node, the length of the string down to its end, and, once it is
// measured, what its parent's record needs of it: the bytes of its records
// and its top's record, and where it lies once the rest is measured.
template <typename Node> struct Part {
  Part(Node node, uint64_t lengthToEnd) : top(node), length(lengthToEnd) {}

  Node top;
  uint64_t length;
  uint64_t size = 0;
  WrittenChild record{};
  WalkTotals totals;
  uint64_t start = 0; // the records' length after it, from the back
};

// The subtrees a walk leaves to parts: every branch `depth` nodes below
// the root, in list order. Empty when the tree has none to share out.
template <typename Node> struct PartPlan {
  size_t depth = 0;
  std::vector<Part<Node>> parts;
};

// Puts every record at and below top into out, depth first with an
// explicit stack: each branch's children are put, last first, before the
// branch's own record. Returns top's record; topLength is the length of
// the string down to top's end. With a plan, each branch plan.depth levels
// below top is not walked but skipped over as its part says (met last
// first, so the parts are taken from the back).
template <typename View>
WrittenChild PutSubtree(const View &view, const typename View::Node &top,
                        uint64_t topLength, RecordWriter &out,
                        WalkTotals &totals,
                        PartPlan<typename View::Node> *plan = nullptr) {
  using Node = typename View::Node;
  struct Frame {
    Node node;
    size_t firstChild; // its children in `pending`: [firstChild, nextChild)
    size_t nextChild;
    size_t written;  // its children written so far begin here in `done`
    uint64_t length; // of its string
  };
  StackOf<Frame, 32> frames;
  std::vector<Node> pending;      // the children of every frame, list order
  std::vector<WrittenChild> done; // written children, last first
  std::string scratch;
  size_t partsLeft = plan != nullptr ? plan->parts.size() : 0;

  auto enter = [&](const Node &node, uint64_t length) {
    const size_t first = pending.size();
    for (Node child = view.First(node); child; child = view.Next(node, child)) {
      pending.push_back(child);
    }
    frames.push_back({node, first, pending.size(), done.size(), length});
  };
  auto skipPart = [&]() {
    Part<Node> &part = plan->parts[--partsLeft];
    part.start = out.Mark();
    out.SkipRecords(part.size);
    totals.Add(part.totals);
    WrittenChild record = part.record;
    record.mark = out.Mark();
    done.push_back(record);
  };
  enter(top, topLength);
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.nextChild > frame.firstChild) {
      const Node child = pending[--frame.nextChild];
      ++totals.nodes;
      const std::string_view label = LabelBytes(view.Label(child), scratch);
      const uint64_t length = frame.length + label.size();
      if (view.HasChildren(child)) {
        if (plan != nullptr && frames.size() == plan->depth) {
          skipPart();
        } else {
          enter(child, length);
        }
        continue;
      }
      ++totals.strings;
      totals.longest = std::max(totals.longest, length);
      if (label.empty()) { // an end marker: its parent's record holds it
        done.push_back({0, '\0', true, view.Count(child), view.Value(child)});
      } else {
        done.push_back(
            out.PutLeaf(label, view.Count(child), view.Value(child)));
      }
      continue;
    }
    const std::string_view label = LabelBytes(view.Label(frame.node), scratch);
    const WrittenChild branch = out.PutBranch(
        label, done.data() + frame.written, done.size() - frame.written);
    pending.resize(frame.firstChild);
    done.resize(frame.written);
    frames.pop_back();
    if (frames.empty()) {
      return branch;
    }
    done.push_back(branch);
  }
  return {}; // not reached: the loop ends at top's record
}

// Puts every record of view into out.
template <typename View>
WalkTotals PutRecords(const View &view, RecordWriter &out) {
  WalkTotals totals;
  PutSubtree(view, view.Root(), 0, out, totals);
  return totals;
}

} // namespace stringtree::detail

#endif
