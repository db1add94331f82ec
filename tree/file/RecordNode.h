// A record read into a node handle of the general view (SnapshotNode.h), as
// the file's version lays it out, and where a handle's children lie. What
// does not fit throws FormatError.
#ifndef STRINGTREE_TREE_FILE_RECORDNODE_H
#define STRINGTREE_TREE_FILE_RECORDNODE_H

#include "tree/file/PackedRecord.h"
#include "tree/file/PlainRecord.h"
#include "tree/file/RecordNumbers.h"
#include "tree/file/SnapshotNode.h"

#include <cstdint>

namespace stringtree::detail::file {

// A version 3 record into node, through the one reader.
inline void ReadPackedNode(const unsigned char *base, SnapshotNode &node,
                           const SnapshotLayout &layout) {
  const PackedReader<ThrowFault> reader(base, layout);
  const unsigned char *limit = base + node.end;
  PackedFields f;
  reader.Fields(base + node.at, limit, f);
  node.terminal = f.leaf;
  node.hasMarker = f.marker;
  node.leafRun = f.Run();
  node.pooledTail = f.pooled;
  node.listLength = static_cast<uint16_t>(f.listLength);
  node.markerIndex = static_cast<uint16_t>(f.markerPlace);
  node.width = static_cast<uint8_t>(f.width != 0 ? f.width : 1);
  node.tailLength = f.tailLength;
  node.tailAt = reader.Offset(f.tail);
  node.fieldsLength = static_cast<uint8_t>(
      f.list - f.at - (f.pooled ? 0 : uint64_t{f.tailLength}));
  const unsigned char *p = f.numbers;
  if (!f.leaf) {
    reader.Bounds(p, f, node.countBound, node.valueBound);
    node.boundsLength = static_cast<uint8_t>(p - f.numbers);
  }
  node.count = 1;
  if (f.leaf || f.marker) {
    const unsigned char *payload = p;
    reader.Payload(p, node.count, node.value);
    node.payloadLength = static_cast<uint8_t>(p - payload);
  }
  reader.Ends(f, p, limit);
}

// Reads the record at the start of [at, end) into a node handle with its
// place index (a list place for the view, SnapshotNode.h) and first byte.
inline SnapshotNode ReadNode(const unsigned char *base, uint64_t at,
                             uint64_t end, uint32_t index, char first,
                             const SnapshotLayout &layout) {
  SnapshotNode node = NodeInRange(at, end, index, first);
  if (layout.packed) {
    ReadPackedNode(base, node, layout);
  } else {
    ReadPlainNode(base, node, layout);
  }
  return node;
}

// The end of the leaf at `at` in node's run of leaves.
inline uint64_t RunLeafEnd(const unsigned char *base, const SnapshotNode &node,
                           uint64_t at, const SnapshotLayout &layout) {
  if (layout.packed) {
    const unsigned char *end;
    PackedReader<ThrowFault>(base, layout)
        .RunLeafEnd(base + at, base + node.end, end);
    return static_cast<uint64_t>(end - base);
  }
  const SnapshotNode leaf = ReadNode(base, at, node.end, 0, '\1', layout);
  Require(leaf.terminal, at, fault::kBranchInRun);
  return leaf.RecordEnd();
}

// Where labelled child j of node starts, and where its range ends. Children
// of a run are found by reading the leaves before them.
inline uint64_t ChildStart(const unsigned char *base, const SnapshotNode &node,
                           uint32_t j, const SnapshotLayout &layout) {
  const uint64_t bodyEnd = node.RecordEnd();
  if (j == 0) {
    return bodyEnd;
  }
  if (!node.leafRun) {
    return bodyEnd + OffsetAt(base + node.OffsetsAt(), j - 1, node.width);
  }
  uint64_t at = bodyEnd;
  for (uint32_t k = 0; k < j; ++k) {
    at = RunLeafEnd(base, node, at, layout);
  }
  return at;
}
inline uint64_t ChildEnd(const unsigned char *base, const SnapshotNode &node,
                         uint32_t j, uint64_t start,
                         const SnapshotLayout &layout) {
  if (j + 1 >= node.listLength) {
    return node.end;
  }
  if (node.leafRun) {
    return RunLeafEnd(base, node, start, layout);
  }
  return ChildStart(base, node, j + 1, layout);
}

} // namespace stringtree::detail::file

#endif
