// The node view (NodeView.h) of a mapped tree file: every search of the tree
// runs unchanged over the file's records (RecordNode.h).
//
// A node handle carries its record's offset and the end of the byte range
// its parent gives its subtree. Every record is read inside that range, and
// every child's range lies inside its parent's and starts past the parent's
// record, so a search over a damaged file moves strictly forward, stays in
// the mapping and ends; what does not fit throws FormatError.
#ifndef STRINGTREE_TREE_FILE_SNAPSHOTVIEW_H
#define STRINGTREE_TREE_FILE_SNAPSHOTVIEW_H

#include "tree/file/FirstByteSearch.h"
#include "tree/file/RecordNode.h"
#include "tree/file/SnapshotLabel.h"
#include "tree/file/SnapshotNode.h"
#include "tree/search/CandidateSet.h"
#include "tree/search/Match.h"
#include "tree/support/AsciiCase.h"
#include "tree/support/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace stringtree::detail {

class SnapshotView {
public:
  using Node = SnapshotNode;

  SnapshotView(const unsigned char *file, const SnapshotLayout &fileLayout)
      : base(file), layout(&fileLayout) {}

  Node Root() const {
    return file::ReadNode(base, layout->nodesAt, layout->nodesEnd, 0, '\0',
                          *layout);
  }
  bool Sorted() const { return layout->sorted; }
  SnapshotLabel Label(const Node &node) const {
    if (node.first == '\0') {
      return {};
    }
    return {node.first, node.tailLength,
            reinterpret_cast<const char *>(base + node.TailAt())};
  }
  // A leaf's list is empty: Children() is 0.
  static bool HasChildren(const Node &node) { return node.Children() != 0; }
  static int32_t Count(const Node &node) { return node.count; }
  static uint32_t Value(const Node &node) { return node.value; }
  // A file of version 2 or later keeps bounds in its branch records; an
  // older one answers the highest possible.
  bool HasBounds() const { return layout->bounds; }
  static int32_t CountBound(const Node &node) {
    return node.terminal ? node.count : node.countBound;
  }
  static uint32_t ValueBound(const Node &node) {
    return node.terminal ? node.value : node.valueBound;
  }

  Node Child(const Node &parent, char c) const {
    return ChildAt(parent, Position(parent, c));
  }
  CandidateSet<Node> Candidates(const Node &parent, char c,
                                bool caseSensitive) const {
    CandidateSet<Node> set;
    const char lower = caseSensitive ? c : AsciiToLower(c);
    const char upper = caseSensitive ? c : AsciiToUpper(c);
    uint32_t a = Position(parent, lower);
    uint32_t b = lower != upper ? Position(parent, upper) : parent.Children();
    if (b < a) { // list order
      std::swap(a, b);
    }
    set.Add(ChildAt(parent, a));
    set.Add(ChildAt(parent, b));
    return set;
  }
  Node EndMarker(const Node &parent) const {
    return parent.hasMarker ? Marker(parent) : Node{};
  }

  Node First(const Node &parent) const { return ChildAt(parent, 0); }
  Node Last(const Node &parent) const {
    return parent.Children() != 0 ? ChildAt(parent, parent.Children() - 1)
                                  : Node{};
  }
  // A labelled child's subtree ends where the next labelled one starts.
  Node Next(const Node &parent, const Node &child) const {
    const uint32_t i = child.index + 1;
    if (child.first == '\0' || i >= parent.Children() || IsMarker(parent, i)) {
      return ChildAt(parent, i);
    }
    return Labelled(parent, i, child.end);
  }
  Node Previous(const Node &parent, const Node &child) const {
    return child.index != 0 ? ChildAt(parent, child.index - 1) : Node{};
  }
  // The first labelled child whose first byte is not below c; sorted lists.
  Node FirstNotBelow(const Node &parent, char c) const {
    const unsigned char *first = base + parent.FirstBytesAt();
    for (uint32_t j = 0; j < parent.listLength; ++j) {
      if (!ByteLess(static_cast<char>(first[j]), c)) {
        return ChildAt(parent, ListIndex(parent, j));
      }
    }
    return {};
  }

  // A copied list of more labelled children than the copy's threshold gets
  // an index of just that many.
  static size_t IndexCapacity(const Node &node, size_t threshold) {
    if (node.first == '\0') {
      return 0; // the root's list has its table instead
    }
    return node.listLength > threshold ? node.listLength : 0;
  }

  void PrefetchNode(const Node &node) const {
    __builtin_prefetch(base + node.at);
  }
  void PrefetchLabel(Node) const {}
  void PrefetchBefore(Node, Node) const {}

private:
  // List places i and labelled places j (SnapshotNode.h): the end marker is
  // at list place markerIndex, and the labelled children around it.
  static bool IsMarker(const Node &parent, uint32_t i) {
    return parent.hasMarker && i == parent.markerIndex;
  }
  static uint32_t ListIndex(const Node &parent, uint32_t j) {
    return j + (parent.hasMarker && j >= parent.markerIndex ? 1u : 0u);
  }
  static uint32_t LabelledIndex(const Node &parent, uint32_t i) {
    return i - (parent.hasMarker && i > parent.markerIndex ? 1u : 0u);
  }
  // The place of the child beginning with c; past the list when none.
  uint32_t Position(const Node &parent, char c) const {
    if (c == '\0') {
      return parent.hasMarker ? parent.markerIndex : parent.Children();
    }
    const uint32_t n = parent.listLength;
    const uint32_t j = file::FindFirstByte(base + parent.FirstBytesAt(), n, c);
    return j < n ? ListIndex(parent, j) : parent.Children();
  }
  // Child i of parent in list order; null past the list's end.
  Node ChildAt(const Node &parent, uint32_t i) const {
    if (i >= parent.Children()) {
      return {};
    }
    if (IsMarker(parent, i)) {
      return Marker(parent);
    }
    return Labelled(
        parent, i,
        file::ChildStart(base, parent, LabelledIndex(parent, i), *layout));
  }
  // The labelled child at list place i, which starts at start.
  Node Labelled(const Node &parent, uint32_t i, uint64_t start) const {
    const uint32_t j = LabelledIndex(parent, i);
    const uint64_t end = file::ChildEnd(base, parent, j, start, *layout);
    if (start < parent.RecordEnd() || start >= end || end > parent.end) {
      file::ThrowFault::Fault(parent.at, file::fault::kChildOutside);
    }
    return file::ReadNode(base, start, end, i,
                          static_cast<char>(base[parent.FirstBytesAt() + j]),
                          *layout);
  }
  // The end marker's handle: its string's count and value are its parent's.
  static Node Marker(const Node &parent) {
    Node marker;
    marker.at = parent.PayloadAt();
    marker.end = parent.RecordEnd();
    marker.index = parent.markerIndex;
    marker.count = parent.count;
    marker.value = parent.value;
    marker.payloadLength = parent.payloadLength;
    marker.terminal = true;
    return marker;
  }

  const unsigned char *base;
  const SnapshotLayout *layout;
};

} // namespace stringtree::detail

#endif
