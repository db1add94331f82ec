// The lean node view of a version 3 tree file, for the one-path descents of
// Descent.h: exact lookups (Find, Contains, Value) and longest prefixes
// observing case. It answers only the members those descents ask (Root,
// Label, HasChildren, Child, EndMarker, Count, Value), so its handle holds
// only what a step reads: where the tail and the first bytes are, where the
// children start, and the widths; a count and value are read only for the
// answer. Every other search, iteration, and every search of an older file
// takes SnapshotView, whose handle knows list places and payloads.
//
// A step reads a record once, through PackedReader (PackedRecord.h), which
// holds it to its range. The chosen child's offset is the only one read, and
// the child is read past the parent's record and before the node section's
// end, so a descent over a damaged file moves strictly forward, stays in the
// mapping and ends; what does not fit throws FormatError.
#ifndef STRINGTREE_TREE_FILE_SNAPSHOTDESCENT_H
#define STRINGTREE_TREE_FILE_SNAPSHOTDESCENT_H

#include "tree/file/FirstByteSearch.h"
#include "tree/file/PackedRecord.h"
#include "tree/file/SnapshotLabel.h"
#include "tree/file/SnapshotNode.h"

#include <cstddef>
#include <cstdint>

namespace stringtree::detail {

// A node on a descent. An end marker's handle is a leaf's with no tail, at
// its parent's payload.
struct DescentNode {
  const unsigned char *tail = nullptr; // in the record or the pool
  // What follows the tail: a branch's first bytes, then its offsets; a
  // terminal's count and value.
  const unsigned char *afterTail = nullptr;
  // A branch's record end (its first child); an end marker's, which its
  // payload ends; null for a leaf, whose payload ends by the section's end.
  const unsigned char *children = nullptr;
  uint32_t tailLength = 0;
  uint8_t listLength = 0;   // labelled children
  uint8_t width = 0;        // of an offset; 0: none (a run of leaves, or n < 2)
  uint8_t boundsLength = 0; // a branch's largest count and value
  uint8_t kind = 0;         // kTerminal, kMarker, kRoot
  char first = 0; // its label's first byte; 0: the root or an end marker

  static constexpr uint8_t kTerminal = 1; // a leaf or an end marker
  static constexpr uint8_t kMarker = 2;   // a branch with an end marker
  static constexpr uint8_t kRoot = 4;     // its children are in the root table

  explicit operator bool() const { return afterTail != nullptr; }
  const unsigned char *FirstBytes() const { return afterTail; }
  const unsigned char *Offsets() const { return afterTail + listLength; }
  // A terminal's count and value.
  const unsigned char *LeafPayload() const { return afterTail; }
  // A branch's payload: its end marker's count and value, after the bounds.
  const unsigned char *Payload() const {
    return Offsets() + size_t{width} * (listLength - 1u) + boundsLength;
  }
};

class DescentView {
public:
  using Node = DescentNode;

  DescentView(const unsigned char *file, const SnapshotLayout &fileLayout)
      : reader(file, fileLayout), base(file),
        nodesEnd(file + fileLayout.nodesEnd), layout(&fileLayout) {}

  [[gnu::always_inline]] Node Root() const {
    Node root = Read(base + layout->nodesAt, '\0');
    if (layout->rootIndexed) {
      root.kind |= Node::kRoot;
    }
    return root;
  }
  bool Sorted() const { return layout->sorted; }
  static SnapshotLabel Label(const Node &node) {
    if (node.first == '\0') {
      return {};
    }
    return {node.first, node.tailLength,
            reinterpret_cast<const char *>(node.tail)};
  }
  static bool HasChildren(const Node &node) {
    return node.listLength != 0 || (node.kind & Node::kMarker) != 0;
  }
  int32_t Count(const Node &terminal) const {
    return PayloadOf(terminal).count;
  }
  uint32_t Value(const Node &terminal) const {
    return PayloadOf(terminal).value;
  }

  // The labelled child beginning with c, read inside parent's range.
  [[gnu::always_inline]] Node Child(const Node &parent, char c) const {
    const uint32_t j =
        (parent.kind & Node::kRoot) != 0
            ? layout->rootPlaces[static_cast<unsigned char>(c)] - 1u
            : file::FindFirstByte(parent.FirstBytes(), parent.listLength, c);
    if (j >= parent.listLength) {
      return {};
    }
    const unsigned char *start = parent.children;
    if (parent.width != 0) {
      if (j != 0) {
        start = ChildAtOffset(
            parent, file::OffsetAt(parent.Offsets(), j - 1, parent.width));
      }
    } else { // a run of leaves: each starts where the one before ends
      for (uint32_t k = 0; k < j; ++k) {
        reader.RunLeafEnd(start, nodesEnd, start);
      }
    }
    return Read(start, c);
  }
  static Node EndMarker(const Node &parent) {
    if ((parent.kind & Node::kMarker) == 0) {
      return {};
    }
    Node marker;
    marker.afterTail = parent.Payload();
    marker.children = parent.children;
    marker.kind = Node::kTerminal;
    return marker;
  }

private:
  // The record at `at`, before the node section's end.
  [[gnu::always_inline]] Node Read(const unsigned char *at, char first) const {
    file::PackedFields f;
    reader.Fields(at, nodesEnd, f);
    Node node;
    node.tail = f.tail;
    node.afterTail = f.list;
    node.tailLength = f.tailLength;
    node.first = first;
    if (f.leaf) {
      node.kind = Node::kTerminal;
      return node;
    }
    // Past the bounds and, with an end marker, its count and value.
    const unsigned numbers = reader.PayloadNumbers();
    const unsigned char *end = f.numbers;
    reader.SkipNumbers(end, numbers);
    node.boundsLength = static_cast<uint8_t>(end - f.numbers);
    if (f.marker) {
      reader.SkipNumbers(end, numbers);
    }
    reader.Ends(f, end, nodesEnd);
    node.children = end;
    node.listLength = static_cast<uint8_t>(f.listLength);
    node.width = static_cast<uint8_t>(f.width);
    node.kind = f.marker ? Node::kMarker : 0;
    return node;
  }
  // Where a child at offset from the end of parent's record starts, which
  // must be before the node section's end.
  const unsigned char *ChildAtOffset(const Node &parent,
                                     uint64_t offset) const {
    file::Require(offset < static_cast<uint64_t>(nodesEnd - parent.children),
                  reader.Offset(parent.afterTail), file::fault::kChildOutside);
    return parent.children + offset;
  }
  // A terminal's count and value: 1 and 0 when the file holds none.
  struct Payload {
    int32_t count = 1;
    uint32_t value = 0;
  };
  Payload PayloadOf(const Node &terminal) const {
    Payload payload;
    const unsigned char *p = terminal.LeafPayload();
    reader.Payload(p, payload.count, payload.value);
    reader.Holds(
        p <= (terminal.children != nullptr ? terminal.children : nodesEnd),
        terminal.LeafPayload(), file::fault::kOverrun);
    return payload;
  }

  file::PackedReader<file::ThrowFault> reader;
  const unsigned char *base;
  const unsigned char *nodesEnd; // every record lies before it
  const SnapshotLayout *layout;
};

} // namespace stringtree::detail

#endif
