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
// heap only whole blocks at a time, on Purge and destruction.
//
// Errors: a failed heap request throws std::bad_alloc out of the operation
// that made it. Add and Remove then leave the tree's strings, counts and node
// shapes as they were and leak nothing; a node already taken from the pool
// goes back to its free list. A tree is used by one thread at a time; the
// pool's lock guards only the pool.
#ifndef STRINGTREE_TREE_STRINGTREE_H
#define STRINGTREE_TREE_STRINGTREE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <thread>
#include <type_traits>

// One node of the tree, and also one record of a pool block.
struct CStringTreeNode {
  char *label;           // owned heap copy, never empty; null: root, end marker
  CStringTreeNode *next; // next sibling; on the free list, the next free node
  CStringTreeNode *child; // first child; null for a leaf
  int32_t count;          // occurrence count of the string ending here
  uint32_t userValue;     // carried along, moves with a label's tail on a split
};

// One pool block: an array of CStringTree::kBlockNodes node records.
struct CStringTreeBlock {
  CStringTreeNode *nodes;
  CStringTreeBlock *next; // older block, or null
};

// The pool's lock: held for a few instructions at a time, so an uncontended
// lock or unlock is a single atomic operation; a waiter yields its thread.
class CStringTreePoolLock {
public:
  void lock() noexcept {
    while (locked.exchange(true, std::memory_order_acquire)) {
      while (locked.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { locked.store(false, std::memory_order_release); }

private:
  std::atomic<bool> locked{false};
};

class CStringTree {
public:
  static constexpr int kBlockNodes = 1000;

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
    size_t labelBytes; // heap bytes of all labels, terminators included
    size_t totalBytes; // blocks, block records, root and labels
  };
  // Walks the tree and the free list: linear in their size.
  MemoryUse Memory() const;

private:
  friend class CStringTreeInternals;

  // Pool.
  CStringTreeNode *AllocNode();
  void FreeNode(CStringTreeNode *node);
  void FreeSubtree(CStringTreeNode *node);
  void AddBlock();

  // Insertion.
  bool AddText(const char *text);
  bool InsertChild(const char *text, CStringTreeNode *parent);
  CStringTreeNode *AddNewChild(const char *text, CStringTreeNode *parent);
  bool AddBelow(const char *text, CStringTreeNode *node);
  CStringTreeNode *NewNode(const char *text, size_t length);
  void ReleaseNode(CStringTreeNode *node);
  void LinkChild(CStringTreeNode *parent, CStringTreeNode *node) const;
  bool SplitNode(const char *text, size_t at, CStringTreeNode *node);
  bool ExtendLeaf(const char *rest, CStringTreeNode *leaf);

  // Search.
  CStringTreeNode *ChildOf(CStringTreeNode *node, char first) const;
  CStringTreeNode *FindExact(const char *text, CStringTreeNode **parent) const;
  CStringTreeNode *FindChild(const char *text, CStringTreeNode *parent) const;
  CStringTreeNode *FindNode(const char *text, CStringTreeNode *node,
                            bool caseSensitive) const;
  CStringTreeNode *FindThrough(CStringTreeNode *child, const char *text,
                               bool caseSensitive) const;

  // Dumps.
  int DumpRawTo(FILE *file) const;
  void WriteStrings(FILE *file, const CStringTreeNode *node,
                    const char *prefix) const;
  void WriteTreeView(std::ostream &stream, const CStringTreeNode *node,
                     int depth) const;

  // Removal and prefix walks.
  bool WalkPrefix(const char *prefix, bool caseSensitive, RawVisitor visit,
                  void *context) const;
  void MergeWithOnlyChild(CStringTreeNode *node);

  // Ordering.
  static void SortChildLists(CStringTreeNode *node);

  bool sorting;
  CStringTreeNode *root;
  CStringTreeNode *freeList;
  int32_t grownCount;
  int32_t freeCount;
  int32_t releasedCount;
  int32_t reusedCount;
  CStringTreeBlock *blockList;
  CStringTreePoolLock lock;
  size_t stringCount; // distinct strings stored
  // The root's labelled children by first byte: the root's list is the
  // longest, so descents start here without walking it.
  CStringTreeNode *rootIndex[256];
};

#endif
