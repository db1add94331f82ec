// A node of a mapped tree file, as its node view (SnapshotView.h) hands it
// out: where the node's record is, the byte range its parent gives its
// subtree, its place in its parent's list, and what its record says, read
// once when the handle is made.
//
// List places. A branch's record holds its labelled children only (first
// bytes, offsets); its end marker, when it has one, has no record and sits
// at markerIndex among them. A child is therefore counted two ways:
//
//   list place i       0 .. Children() - 1, every child in list order, the
//                      end marker included: what the view hands out
//                      (SnapshotNode::index)
//   labelled place j   0 .. listLength - 1, the labelled children only: the
//                      index into the record's first bytes and offsets
//
//   list places        0      1      2      3        (markerIndex 1)
//   children          [a..]  <END>  [m..]  [t..]
//   labelled places    0             1      2
//
// With sorting on the end marker is first (markerIndex 0), so j = i - 1.
// SnapshotView's ListIndex and LabelledIndex turn one into the other.
#ifndef STRINGTREE_TREE_FILE_SNAPSHOTNODE_H
#define STRINGTREE_TREE_FILE_SNAPSHOTNODE_H

#include <cstdint>

namespace stringtree::detail {

struct SnapshotNode {
  uint64_t at = 0;           // the record's file offset; 0 for no node
  uint64_t end = 0;          // the end of the byte range of its subtree
  uint64_t tailAt = 0;       // its tail: in its record or in the label pool
  uint32_t index = 0;        // its list place in its parent's list
  uint32_t tailLength = 0;   // its label's bytes after the first
  int32_t count = 0;         // of a terminal
  uint32_t value = 0;        // of a terminal
  int32_t countBound = 0;    // of a branch: the largest count below it
  uint32_t valueBound = 0;   // and the largest value
  uint16_t listLength = 0;   // its labelled children
  uint16_t markerIndex = 0;  // its end marker's list place
  uint8_t fieldsLength = 0;  // the head and its numbers: the tail follows
  uint8_t payloadLength = 0; // the count and value of its string
  uint8_t boundsLength = 0;  // a branch's bounds, before its payload
  uint8_t width = 0;         // of an offset
  bool terminal = false;     // a leaf or an end marker: no children
  bool hasMarker = false;    // a string ends here: it has an end marker
  bool leafRun = false;      // its labelled children are leaves
  bool pooledTail = false;   // its tail is in the label pool, not the record
  char first = 0; // its label's first byte; 0: the root or an end marker

  explicit operator bool() const { return at != 0; }
  // Where its tail, first bytes and offsets begin.
  uint64_t TailAt() const { return tailAt; }
  uint64_t FirstBytesAt() const {
    return at + fieldsLength + (pooledTail ? 0 : tailLength);
  }
  uint64_t OffsetsAt() const { return FirstBytesAt() + listLength; }
  // Where a branch's bounds begin, and the count and value of its string.
  uint64_t BoundsAt() const {
    return OffsetsAt() + (listLength > 1 && !leafRun
                              ? (uint64_t{listLength} - 1) * width
                              : 0);
  }
  uint64_t PayloadAt() const { return BoundsAt() + boundsLength; }
  // The end of its record: its first labelled child starts here.
  uint64_t RecordEnd() const { return PayloadAt() + payloadLength; }
  // Its children in list order, the end marker included.
  uint32_t Children() const { return listLength + (hasMarker ? 1u : 0u); }
  // An end marker's handle starts at its parent's payload, which may be
  // where the first labelled child starts: the first byte tells them apart.
  friend bool operator==(const SnapshotNode &a, const SnapshotNode &b) {
    return a.at == b.at && a.first == b.first;
  }
  friend bool operator!=(const SnapshotNode &a, const SnapshotNode &b) {
    return !(a == b);
  }
};

// What a mapped file's header says, once checked.
struct SnapshotLayout {
  uint64_t nodesAt = 0;  // the root's record
  uint64_t nodesEnd = 0; // the end of the node records
  uint64_t strings = 0;
  uint64_t nodes = 0;
  uint32_t longest = 0; // the longest string's length
  bool counts = false;  // terminals' records hold counts (else each is 1)
  bool values = false;  // and values (else each is 0)
  bool sorted = false;  // lists in signed byte order
  bool bounds = false;  // branches hold bounds (version 2 on)
  bool packed = false;  // version 3 records (PackedRecord.h)
  uint64_t poolAt = 0;  // version 3: the label pool section, when present
  uint64_t poolEnd = 0;
  // The root's children by first byte, 1 + the labelled place (0: none),
  // when rootIndexed (set when a snapshot opens the file).
  bool rootIndexed = false;
  uint8_t rootPlaces[256] = {};
};

// A handle of the record at `at` in the range up to end, before its fields
// are read: its place among the labelled children and its first byte.
inline SnapshotNode NodeInRange(uint64_t at, uint64_t end, uint32_t index,
                                char first) {
  SnapshotNode node;
  node.at = at;
  node.end = end;
  node.index = index;
  node.first = first;
  return node;
}

} // namespace stringtree::detail

#endif
