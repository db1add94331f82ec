// CStringTree: a compressed trie (radix tree) of NUL-terminated 8-bit strings
// that counts how often each string was added.
//
// Strings that share a beginning share the nodes that spell it. Every node
// below the root carries a non-empty label; a string is spelled by the labels
// on a path down from the root. A stored string ends either at a leaf or at an
// end marker, a child without a label (an end marker under the root stores the
// empty string).
//
// Node shapes, for the strings "in", "int" and "into" with sorting on:
//
//   +-<NULL>            root: no label, never a result
//     +-in              labelled node with children
//       +-<NULL>        end marker: "in" is stored
//       +-t
//         +-<NULL>      end marker: "int" is stored
//         +-o           leaf: "into" is stored
//
// The labels of siblings begin with distinct bytes and a node has at most one
// end marker. With sorting on, every child list holds its end marker first and
// then its labelled children in ascending order of their first byte taken as
// a signed 8-bit value (bytes 0x80..0xFF before 0x01..0x7F). With sorting off,
// each new child goes to the front of its parent's list.
//
// Nodes come from a private pool that grows by blocks of 1000 records, keeps
// released nodes on a last-in first-out free list and returns memory to the
// heap only whole blocks at a time, on Purge and destruction. Label bytes
// come from the tree's own label store rather than one heap request each:
// size classes 4 bytes apart carved from 64 KiB chunks, reused through free
// lists, returned to the heap on Purge and destruction (a label of more than
// about 250 bytes has a heap request of its own). A list longer than 8 labelled
// children also holds a small index of its first bytes (about 9 bytes per
// child), so that a lookup does not walk it.
//
// Errors: a failed heap request throws std::bad_alloc out of the operation
// that made it. Add and Remove then leave the tree's strings, counts and node
// shapes as they were and leak nothing; a node already taken from the pool
// goes back to its free list.
//
// Threads: the const operations write nothing, so any number of threads may
// read one tree at once while no thread changes it. A change needs the tree
// to itself; the pool's lock guards only the pool. No operation recurses
// once per tree level: the stack they use does not grow with the depth of
// the tree.
#ifndef STRINGTREE_TREE_STRINGTREE_H
#define STRINGTREE_TREE_STRINGTREE_H

#include "tree/StringTreeNode.h"
#include "tree/detail/ChildList.h"
#include "tree/detail/LabelStore.h"
#include "tree/detail/NodePool.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <type_traits>

namespace stringtree::detail {
struct TreeAccess; // defined by the tests, for their look inside
} // namespace stringtree::detail

class CStringTree {
public:
  static constexpr int kBlockNodes = stringtree::detail::NodePool::kBlockNodes;

  explicit CStringTree(bool sorting);
  ~CStringTree();
  CStringTree(const CStringTree &) = delete;
  CStringTree &operator=(const CStringTree &) = delete;

  // Sets the ordering of later insertions. Switching sorting on over a tree
  // that holds strings first puts every child list into sorted order, so the
  // sorted descent stays exact; switching it off changes no list.
  void SetSorting(bool sorting);

  // Empties the tree and returns every pool block to the heap. The root node
  // stays the same node; the sorting mode and the pool statistics are kept.
  void Purge();

  // Stores text, or counts one more occurrence of it. True when the string was
  // not stored before; false for a repeat and for a null text.
  bool Add(const char *text);

  // The number of times text was added, 0 when it is not stored or null. With
  // caseSensitive false, ASCII letters match either case; among several
  // matching paths the first one in list order that leads to a result counts.
  int32_t Find(const char *text, bool caseSensitive) const;

  // Writes every stored string on a line of its own, in list order. Without a
  // file name the lines go to the process's standard output, after whatever
  // was written there before through std::cout or C's stdout. Returns 0 on success, EOF when the file cannot
  // be opened (nothing is written then) or when closing it fails.
  int DumpRaw() const;
  int DumpRaw(const char *fileName) const;

  // Writes one indented line per node, the root included, flushing after each.
  void DumpTree() const;
  void DumpTree(std::ostream &stream) const;

  // Removes text entirely and returns how many times it had been added, 0
  // when it was not stored. The tree stays compressed: a node left with one
  // labelled child and no end marker merges with that child, and a node left
  // with only its end marker becomes a leaf with the marker's count.
  int32_t Remove(const char *text);

  // The type-erased visitor behind ForEachWithPrefix.
  using RawVisitor = bool (*)(void *context, const char *text, size_t length,
                              int32_t count);

  // Calls visit(text, length, count) for every stored string that begins with
  // prefix (a null or empty prefix visits all), in list order: with sorting
  // on, ascending signed byte order. text is NUL-terminated and valid only
  // during the call. visit returns false to stop the walk early; the result
  // is false when it did. With caseSensitive false, the prefix matches ASCII
  // letters of either case.
  template <typename Visitor>
  bool ForEachWithPrefix(const char *prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    auto call = [](void *context, const char *text, size_t length,
                   int32_t count) {
      return static_cast<bool>(
          (*static_cast<std::remove_reference_t<Visitor> *>(context))(
              text, length, count));
    };
    return WalkPrefix(prefix, caseSensitive, call,
                      const_cast<void *>(static_cast<const void *>(&visit)));
  }

  // The number of distinct strings stored; constant time.
  size_t Size() const { return stringCount; }

  struct MemoryUse {
    size_t blocks;     // pool blocks held
    size_t nodesInUse; // pool nodes in the tree (the root is extra)
    size_t nodesFree;  // pool nodes on the free list
    size_t labelBytes; // heap bytes held for labels by the label store
    size_t indexBytes; // heap bytes of the child indexes
    size_t totalBytes; // blocks, block records, root, labels and indexes
  };
  // Walks the tree and the free list: linear in their size.
  MemoryUse Memory() const;

private:
  friend struct stringtree::detail::TreeAccess;
  using Node = CStringTreeNode;

  bool AddText(const char *text);
  bool AddEndMarker(Node *parent);
  void AddLeaf(Node *parent, const char *text);
  void SplitNode(Node *node, const char *text, size_t at);
  void ExtendLeaf(Node *leaf, const char *rest);
  Node *NewNode(const char *text, size_t length);
  void ReleaseNode(Node *node) noexcept;
  void FreeSubtree(Node *top) noexcept;
  Node *FindExact(const char *text, Node **parent) const;
  Node *FindIgnoringCase(const char *text) const;
  bool WalkPrefix(const char *prefix, bool caseSensitive, RawVisitor visit,
                  void *context) const;
  int DumpRawTo(FILE *file) const;

  bool sorting;
  Node *root; // the constructor's heap node, for the life of the tree
  stringtree::detail::NodePool pool; // freeList, statistics, blockList, lock
  stringtree::detail::LabelStore labels;
  stringtree::detail::ChildLists lists; // and the root's index
  size_t stringCount;                   // distinct strings stored
};

#endif
