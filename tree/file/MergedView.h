// The node view (search/NodeView.h) of the union of several sorted tree
// files: the compressed trie of every string of every file, node by node,
// with no tree built. WriteTreeFile (FileWriter.h) writes it as the file of
// that union (MergeTreeFiles, tree/MergeTreeFiles.cpp).
//
// A handle stands for a path from the root. It holds the path's places in
// the inputs that hold it: for each such input, the file node the path ends
// in and where in that node's label the handle's own label starts. The label
// runs from the parent's end to the first place where one of those nodes
// ends (a branch or a string's end in that input, so one in the union too)
// or where their bytes differ:
//
//   input 0: "abcdef"              the union:  "abc" -+- <end>  (input 1)
//   input 1: "abc", "abcxyz"                          +- "def"  (input 0)
//                                                     +- "xyz"  (input 1)
//
//   "abc":  input 0 in its node "abcdef" from 0, input 1 in "abc" from 0;
//           it ends where input 1's node "abc" does
//   "def":  input 0 in "abcdef" from 3
//   "xyz":  input 1 in its node "xyz" from 0
//
// Lists are in signed byte order, as the inputs' are: the end marker first,
// then the labelled children by first byte, each byte taken once across the
// inputs. A string's count is the sum of its counts (at most INT32_MAX), its
// value that of the last input that holds it (or, by MergedValue, the last
// nonzero one).
//
// A handle owns its places (up to four inside it, more on the heap), so the
// walks keep their stacks of handles in std::vectors (StackOf); a handle is
// made from the inputs' records each time it is asked for, and the view
// holds nothing that a walk changes, so threads may walk it at once. Each
// thread, after every kHandlesBetweenReleases handles it makes, lets the
// system take the inputs' pages back (ReleasePages), so that a merge of
// files larger than memory does not hold them all resident; they stay in
// the page cache for the next read.
#ifndef STRINGTREE_TREE_FILE_MERGEDVIEW_H
#define STRINGTREE_TREE_FILE_MERGEDVIEW_H

#include "tree/file/FileMapping.h"
#include "tree/file/SnapshotLabel.h"
#include "tree/file/SnapshotNode.h"
#include "tree/file/SnapshotView.h"
#include "tree/search/CandidateSet.h"
#include "tree/search/Match.h"
#include "tree/support/AsciiCase.h"
#include "tree/support/ByteOrder.h"
#include "tree/support/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace stringtree::detail {

// One input of a merge: a mapped, checked, sorted tree file.
struct MergeInput {
  const unsigned char *bytes;
  size_t mapped; // bytes of its file mapping to release; 0: not a mapping
  const SnapshotLayout *layout;
};

// Where a path is in one input.
struct MergedPlace {
  SnapshotNode node; // the input's node the path is in
  uint32_t input;    // the input's place in the merge
  uint32_t from;     // where the handle's label starts in node's label
};

struct MergedNode {
  enum Kind : uint8_t { kNone, kRoot, kMarker, kLabelled };

  SmallVector<MergedPlace, 4> places; // by input; none for an end marker
  uint32_t length = 0;                // of its label
  int32_t count = 0;     // of the string that ends here (when ends)
  uint32_t value = 0;    //   or, for an end marker, its parent's
  char first = 0;        // its label's first byte
  Kind kind = kNone;     // kNone: the null handle
  bool ends = false;     // a string ends here: a leaf, or an end marker below
  bool labelled = false; // it has labelled children

  explicit operator bool() const { return kind != kNone; }
};

// A merged label: length bytes of one input's label, from `from` on. Reads
// like a NUL-terminated string (search/Match.h).
struct MergedLabel {
  SnapshotLabel source;
  uint32_t from = 0;
  uint32_t length = 0; // 0: no label (the root or an end marker)

  explicit operator bool() const { return length != 0; }
  char operator[](size_t i) const {
    return i < length ? source[from + i] : '\0';
  }
};
template <typename Text>
void AppendLabel(Text &text, const MergedLabel &label) {
  if (label.length == 0) {
    return;
  }
  if (label.from == 0) {
    AppendBytes(text, &label.source.first, 1);
    AppendBytes(text, label.source.tail, label.length - 1);
  } else { // label byte i >= 1 is tail byte i - 1
    AppendBytes(text, label.source.tail + label.from - 1, label.length);
  }
}

// Which input's value a string of several inputs takes: the last input's
// that holds it (as Assigns of each input in turn would leave it), or the
// last nonzero one, for runs of one tree, where a 0 is a value never set in
// that run.
enum class MergedValue { kLastInput, kLastSet };

class MergedView {
public:
  using Node = MergedNode;

  // The inputs must be sorted and outlive the view.
  MergedView(const MergeInput *mergeInputs, size_t n,
             MergedValue rule = MergedValue::kLastInput)
      : inputs(mergeInputs), count(n), valueRule(rule) {
    for (size_t k = 0; k < n; ++k) {
      bounds = bounds && inputs[k].layout->bounds;
    }
  }

  Node Root() const {
    Node root;
    root.kind = Node::kRoot;
    for (size_t k = 0; k < count; ++k) {
      root.places.push_back({Input(static_cast<uint32_t>(k)).Root(),
                             static_cast<uint32_t>(k), 0});
    }
    Settle(root);
    return root;
  }
  static bool Sorted() { return true; }
  MergedLabel Label(const Node &node) const {
    if (node.kind != Node::kLabelled) {
      return {};
    }
    const MergedPlace &place = node.places[0];
    return {Input(place.input).Label(place.node), place.from, node.length};
  }
  // The root with only the empty string has its end marker as a child.
  static bool HasChildren(const Node &node) {
    return node.labelled || (node.kind == Node::kRoot && node.ends);
  }
  static int32_t Count(const Node &node) { return node.count; }
  static uint32_t Value(const Node &node) { return node.value; }
  // Bounds of the union from the inputs': the sum of their count bounds and
  // the largest value bound. Not exact, but never below what is below.
  bool HasBounds() const { return bounds; }
  int32_t CountBound(const Node &node) const {
    if (!bounds) {
      return INT32_MAX;
    }
    if (!HasChildren(node)) {
      return node.count;
    }
    int64_t sum = 0;
    for (size_t i = 0; i < node.places.size(); ++i) {
      sum += SnapshotView::CountBound(node.places[i].node);
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
  }
  uint32_t ValueBound(const Node &node) const {
    if (!bounds) {
      return UINT32_MAX;
    }
    if (!HasChildren(node)) {
      return node.value;
    }
    uint32_t most = 0;
    for (size_t i = 0; i < node.places.size(); ++i) {
      most = std::max(most, SnapshotView::ValueBound(node.places[i].node));
    }
    return most;
  }

  Node Child(const Node &parent, char c) const {
    return c == '\0' ? EndMarker(parent) : ChildWith(parent, c);
  }
  CandidateSet<Node> Candidates(const Node &parent, char c,
                                bool caseSensitive) const {
    CandidateSet<Node> set;
    char lower = caseSensitive ? c : AsciiToLower(c);
    char upper = caseSensitive ? c : AsciiToUpper(c);
    if (ByteLess(upper, lower)) { // list order
      std::swap(lower, upper);
    }
    set.Add(Child(parent, lower));
    if (upper != lower) {
      set.Add(Child(parent, upper));
    }
    return set;
  }
  static Node EndMarker(const Node &parent) {
    Node marker;
    if (parent.ends && HasChildren(parent)) {
      marker.kind = Node::kMarker;
      marker.count = parent.count;
      marker.value = parent.value;
    }
    return marker;
  }

  Node First(const Node &parent) const {
    const Node marker = EndMarker(parent);
    return marker ? marker : Labelled(parent, NextByte(parent, kBeforeAll));
  }
  Node Last(const Node &parent) const {
    const Node last = Labelled(parent, PreviousByte(parent, kAfterAll));
    return last ? last : EndMarker(parent);
  }
  Node Next(const Node &parent, const Node &child) const {
    if (child.kind == Node::kMarker) {
      return Labelled(parent, NextByte(parent, kBeforeAll));
    }
    return Labelled(parent, NextByte(parent, ByteRank(child.first)));
  }
  Node Previous(const Node &parent, const Node &child) const {
    if (child.kind == Node::kMarker) {
      return {};
    }
    const Node before =
        Labelled(parent, PreviousByte(parent, ByteRank(child.first)));
    return before ? before : EndMarker(parent);
  }
  Node FirstNotBelow(const Node &parent, char c) const {
    return Labelled(parent, NextByte(parent, ByteRank(c) - 1));
  }

  size_t IndexCapacity(const Node &node, size_t threshold) const {
    if (node.kind != Node::kLabelled) {
      return 0; // the root's list has its table instead
    }
    size_t n = 0;
    for (int b = NextByte(node, kBeforeAll); b != kNoByte;
         b = NextByte(node, b)) {
      ++n;
    }
    return n > threshold ? n : 0;
  }

  void PrefetchNode(const Node &) const {}
  void PrefetchLabel(const Node &) const {}
  void PrefetchBefore(const Node &, const Node &) const {}

private:
  // Byte ranks (ByteOrder.h) run from -128 to 127; these lie outside.
  static constexpr int kBeforeAll = -129;
  static constexpr int kAfterAll = 128;
  static constexpr int kNoByte = 256;

  SnapshotView Input(uint32_t k) const {
    return SnapshotView(inputs[k].bytes, *inputs[k].layout);
  }
  static uint32_t LabelLength(const SnapshotNode &node) {
    return node.first != '\0' ? node.tailLength + 1 : 0;
  }
  // The first bytes of node's labelled children: ascending ranks.
  const unsigned char *FirstBytes(const MergedPlace &place) const {
    return inputs[place.input].bytes + place.node.FirstBytesAt();
  }
  // The byte after the handle's label in place's node; the place must not
  // be at its node's end.
  char ByteAfter(const Node &node, const MergedPlace &place) const {
    return Input(place.input).Label(place.node)[place.from + node.length];
  }
  bool AtEnd(const Node &node, const MergedPlace &place) const {
    return place.from + node.length == LabelLength(place.node);
  }

  // The lowest rank above `after` that begins a labelled child of node, or
  // kNoByte.
  int NextByte(const Node &node, int after) const {
    int best = kNoByte;
    for (size_t i = 0; i < node.places.size(); ++i) {
      const MergedPlace &place = node.places[i];
      if (!AtEnd(node, place)) {
        const int rank = ByteRank(ByteAfter(node, place));
        best = rank > after && rank < best ? rank : best;
        continue;
      }
      const unsigned char *first = FirstBytes(place);
      const unsigned char *end = first + place.node.listLength;
      const unsigned char *at =
          std::upper_bound(first, end, after, [](int rank, unsigned char b) {
            return rank < ByteRank(static_cast<char>(b));
          });
      if (at != end) {
        best = std::min(best, ByteRank(static_cast<char>(*at)));
      }
    }
    return best;
  }
  // The highest rank below `before` that begins a labelled child of node, or
  // kNoByte.
  int PreviousByte(const Node &node, int before) const {
    int best = kBeforeAll;
    for (size_t i = 0; i < node.places.size(); ++i) {
      const MergedPlace &place = node.places[i];
      if (!AtEnd(node, place)) {
        const int rank = ByteRank(ByteAfter(node, place));
        best = rank < before && rank > best ? rank : best;
        continue;
      }
      const unsigned char *first = FirstBytes(place);
      const unsigned char *at =
          std::lower_bound(first, first + place.node.listLength, before,
                           [](unsigned char b, int rank) {
                             return ByteRank(static_cast<char>(b)) < rank;
                           });
      if (at != first) {
        best = std::max(best, ByteRank(static_cast<char>(at[-1])));
      }
    }
    return best == kBeforeAll ? kNoByte : best;
  }

  Node Labelled(const Node &parent, int rank) const {
    return rank == kNoByte ? Node{}
                           : ChildWith(parent, static_cast<char>(rank));
  }
  // The labelled child of parent that begins with c (not NUL), or null.
  Node ChildWith(const Node &parent, char c) const {
    Node child;
    for (size_t i = 0; i < parent.places.size(); ++i) {
      const MergedPlace &place = parent.places[i];
      if (!AtEnd(parent, place)) {
        if (ByteAfter(parent, place) == c) {
          child.places.push_back(
              {place.node, place.input, place.from + parent.length});
        }
      } else if (place.node.listLength != 0) {
        const SnapshotNode node = Input(place.input).Child(place.node, c);
        if (node) {
          child.places.push_back({node, place.input, 0});
        }
      }
    }
    if (child.places.empty()) {
      return child;
    }
    child.kind = Node::kLabelled;
    child.first = c;
    child.length = LabelRun(child);
    Settle(child);
    CountHandle();
    return child;
  }
  void CountHandle() const {
    thread_local uint64_t handlesMade = 0; // by this thread, in any view
    if (++handlesMade % kHandlesBetweenReleases != 0) {
      return;
    }
    for (size_t k = 0; k < count; ++k) {
      if (inputs[k].mapped != 0) {
        ReleasePages(inputs[k].bytes, inputs[k].mapped);
      }
    }
  }
  // The length of a new child's label: up to the first end of one of its
  // places' nodes, and no further than their bytes agree.
  uint32_t LabelRun(const Node &child) const {
    uint32_t run = UINT32_MAX;
    for (size_t i = 0; i < child.places.size(); ++i) {
      const MergedPlace &place = child.places[i];
      run = std::min(run, LabelLength(place.node) - place.from);
    }
    // Byte 0 is c in every place; byte i >= 1 of a label is its tail's
    // byte i - 1, so the bytes after the first start at tail + from.
    const MergedPlace &head = child.places[0];
    const char *reference = Input(head.input).Label(head.node).tail + head.from;
    for (size_t i = 1; i < child.places.size() && run > 1; ++i) {
      const MergedPlace &place = child.places[i];
      const char *bytes =
          Input(place.input).Label(place.node).tail + place.from;
      run = 1 + static_cast<uint32_t>(Agreeing(reference, bytes, run - 1));
    }
    return run;
  }
  // How many of n bytes of a and b agree from the start, 8 at a time.
  static size_t Agreeing(const char *a, const char *b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, sizeof x);
      std::memcpy(&y, b + i, sizeof y);
      if (x != y) { // the first differing byte, little-endian
        return i + static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
      }
    }
    while (i < n && a[i] == b[i]) {
      ++i;
    }
    return i;
  }
  // What a handle's places say of its end: whether a string ends there
  // (its count summed, its value the last input's) and whether a labelled
  // child follows.
  void Settle(Node &node) const {
    int64_t sum = 0;
    for (size_t i = 0; i < node.places.size(); ++i) {
      const MergedPlace &place = node.places[i];
      if (!AtEnd(node, place)) {
        node.labelled = true;
        continue;
      }
      const SnapshotNode &n = place.node;
      node.labelled = node.labelled || n.listLength != 0;
      // A leaf's string, or a branch's end marker's (its parent's payload).
      if ((n.first != '\0' && n.terminal) || n.hasMarker) {
        node.ends = true;
        sum += n.count;
        if (n.value != 0 || valueRule == MergedValue::kLastInput) {
          node.value = n.value;
        }
      }
    }
    node.count = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
  }

  // About the records a walk reads between two releases: a few MB of pages
  // at most, and few enough releases that mapping pages again costs little.
  static constexpr uint64_t kHandlesBetweenReleases = uint64_t{1} << 14;

  const MergeInput *inputs;
  size_t count;
  MergedValue valueRule;
  bool bounds = true;
};

} // namespace stringtree::detail

#endif
