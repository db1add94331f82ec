// The node view (NodeView.h) of a mapped tree file: every search of the tree
// runs unchanged over the file's records (FileFormat.h).
//
// A node handle carries its record's offset and the end of the byte range
// its parent gives its subtree. Every record is read inside that range, and
// every child's range lies inside its parent's and starts past the parent's
// record, so a search over a damaged file moves strictly forward, stays in
// the mapping and ends; what does not fit throws FormatError.
#ifndef STRINGTREE_TREE_DETAIL_SNAPSHOTVIEW_H
#define STRINGTREE_TREE_DETAIL_SNAPSHOTVIEW_H

#include "tree/AsciiCase.h"
#include "tree/detail/ByteOrder.h"
#include "tree/detail/CandidateSet.h"
#include "tree/detail/ChildLists.h"
#include "tree/detail/FileFormat.h"
#include "tree/detail/Match.h"
#include "tree/detail/SnapshotNode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace stringtree::detail {

// A label in the file: its first byte (from the parent's list) and its tail
// (in the node's own record). Reads like a NUL-terminated string (Match.h).
struct SnapshotLabel {
  char first = 0; // 0: no label (the root or an end marker)
  uint32_t tailLength = 0;
  const char *tail = nullptr;

  explicit operator bool() const { return first != 0; }
  char operator[](size_t i) const {
    return i == 0 ? first : i <= tailLength ? tail[i - 1] : '\0';
  }
};
inline size_t LabelLength(const SnapshotLabel &label) {
  return label.tailLength + 1;
}
template <typename Text>
void AppendLabel(Text &text, const SnapshotLabel &label) {
  AppendBytes(text, &label.first, 1);
  AppendBytes(text, label.tail, label.tailLength);
}

class SnapshotView {
public:
  using Node = SnapshotNode;

  SnapshotView(const unsigned char *base, const SnapshotLayout &layout)
      : base(base), layout(&layout) {}

  Node Root() const { return {layout->nodesAt, layout->nodesEnd, 0, 0}; }
  bool Sorted() const { return layout->sorted; }
  SnapshotLabel Label(Node node) const {
    if (node.first == 0) {
      return {};
    }
    const file::Record r = Read(node);
    return {node.first, r.tailLength, r.tail};
  }
  bool HasChildren(Node node) const { return Read(node).listLength != 0; }
  int32_t Count(Node node) const { return Read(node).count; }
  uint32_t Value(Node node) const { return Read(node).value; }

  Node Child(Node parent, char c) const {
    const file::Record r = Read(parent);
    return ChildAt(parent, r, Position(r, c));
  }
  CandidateSet<Node> Candidates(Node parent, char c,
                                bool caseSensitive) const {
    const file::Record r = Read(parent);
    CandidateSet<Node> set;
    const char lower = caseSensitive ? c : AsciiToLower(c);
    const char upper = caseSensitive ? c : AsciiToUpper(c);
    uint32_t a = Position(r, lower);
    uint32_t b = lower != upper ? Position(r, upper) : r.listLength;
    if (b < a) { // list order
      std::swap(a, b);
    }
    set.Add(ChildAt(parent, r, a));
    set.Add(ChildAt(parent, r, b));
    return set;
  }
  Node EndMarker(Node parent) const {
    const file::Record r = Read(parent);
    return ChildAt(parent, r, Position(r, '\0'));
  }

  Node First(Node parent) const { return ChildAt(parent, Read(parent), 0); }
  Node Last(Node parent) const {
    const file::Record r = Read(parent);
    return r.listLength != 0 ? ChildAt(parent, r, r.listLength - 1) : Node{};
  }
  Node Next(Node parent, Node child) const {
    return ChildAt(parent, Read(parent), child.index + 1);
  }
  Node Previous(Node parent, Node child) const {
    return child.index != 0 ? ChildAt(parent, Read(parent), child.index - 1)
                            : Node{};
  }
  // The first labelled child whose first byte is not below c; sorted lists.
  Node FirstNotBelow(Node parent, char c) const {
    const file::Record r = Read(parent);
    for (uint32_t i = 0; i < r.listLength; ++i) {
      const char b = static_cast<char>(r.firstBytes[i]);
      if (b != '\0' && !ByteLess(b, c)) {
        return ChildAt(parent, r, i);
      }
    }
    return {};
  }

  // A copied list of more labelled children than the tree's threshold gets
  // an index.
  size_t IndexCapacity(Node node) const {
    if (node.first == '\0') {
      return 0; // the root's list has its table instead
    }
    const file::Record r = Read(node);
    size_t labelled = 0;
    for (uint32_t i = 0; i < r.listLength; ++i) {
      labelled += r.firstBytes[i] != 0;
    }
    return labelled > ChildLists::kIndexThreshold ? labelled : 0;
  }

  void PrefetchNode(Node node) const { __builtin_prefetch(base + node.at); }
  void PrefetchLabel(Node) const {}
  void PrefetchBefore(Node, Node) const {}

  file::Record Read(Node node) const {
    return file::ReadRecord(base, node.at, node.end, layout->counts,
                            layout->values);
  }

private:
  // The place of the child beginning with c; the list length when none.
  static uint32_t Position(const file::Record &r, char c) {
    const void *hit = std::memchr(r.firstBytes, static_cast<unsigned char>(c),
                                  r.listLength);
    return hit != nullptr ? static_cast<uint32_t>(
                                static_cast<const unsigned char *>(hit) -
                                r.firstBytes)
                          : r.listLength;
  }
  // Child i of parent, whose record r is; null past the list's end.
  Node ChildAt(Node parent, const file::Record &r, uint32_t i) const {
    if (i >= r.listLength) {
      return {};
    }
    const uint64_t start = r.ChildStart(i);
    const uint64_t end =
        i + 1 < r.listLength ? r.ChildStart(i + 1) : parent.end;
    if (start < r.bodyEnd || start >= end || end > parent.end) {
      throw FormatError(parent.at, "child outside its parent's range");
    }
    return {start, end, i, static_cast<char>(r.firstBytes[i])};
  }

  const unsigned char *base;
  const SnapshotLayout *layout;
};

} // namespace stringtree::detail

#endif
