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
// size classes 4 bytes apart, carved from chunks of 4 to 32 KiB, reused
// through free lists and returned to the heap on Purge and destruction (a
// label of more than about 250 bytes has a heap request of its own). A list
// longer than 8 labelled children also holds a small index of its first
// bytes (9 bytes a child and 8 more), so that a lookup does not walk it.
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
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace stringtree::detail {
struct TreeAccess; // defined by the tests, for their look inside
} // namespace stringtree::detail

class CStringTree {
  using Node = CStringTreeNode;

public:
  static constexpr int kBlockNodes = stringtree::detail::NodePool::kBlockNodes;

  // One stored string as iteration shows it. text stays valid until the
  // iterator that gave it moves or goes.
  struct Entry {
    std::string_view text;
    int32_t count;
    uint32_t value;
  };

  // Walks the stored strings in list order: ascending signed byte order with
  // sorting on, the raw dump's order otherwise. Bidirectional; stepping back
  // walks a child list from its start, so it costs more than stepping on.
  class const_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry *;
    using reference = const Entry &;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator &operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator &operator--();
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.tree == b.tree && a.Terminal() == b.Terminal();
    }
    friend bool operator!=(const const_iterator &a, const const_iterator &b) {
      return !(a == b);
    }

  private:
    friend class CStringTree;
    friend struct stringtree::detail::TreeAccess;
    struct Step {
      const Node *node;
      size_t textLength; // of the string above node
    };
    const Node *Terminal() const {
      return path.empty() ? nullptr : path.back().node;
    }
    void Push(const Node *node);
    void Descend(bool toLast);
    void NextAfterSubtree();
    void CheckStamp() const;

    const CStringTree *tree = nullptr;
    uint64_t stamp = 0;
    std::vector<Step> path; // root's child down to the terminal node
    std::string text;
    mutable Entry entry{};
  };
  using iterator = const_iterator;

  // The strings under a prefix, for a range-for.
  class PrefixRangeView {
  public:
    class iterator {
    public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Entry;
      using difference_type = std::ptrdiff_t;
      using pointer = const Entry *;
      using reference = const Entry &;
      reference operator*() const { return *at; }
      pointer operator->() const { return &*at; }
      iterator &operator++();
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      friend bool operator==(const iterator &a, const iterator &b) {
        return a.span == b.span && a.at == b.at;
      }
      friend bool operator!=(const iterator &a, const iterator &b) {
        return !(a == b);
      }

    private:
      friend class PrefixRangeView;
      const PrefixRangeView *range = nullptr;
      size_t span = 0;
      const_iterator at;
    };
    iterator begin() const;
    iterator end() const;
    bool empty() const { return spans.empty(); }

  private:
    friend class CStringTree;
    // Runs of strings in list order: [first, past).
    std::vector<std::pair<const_iterator, const_iterator>> spans;
  };

  struct PrefixMatch {
    size_t length; // of the longest stored prefix
    int32_t count; // its count, 0 when no stored string is a prefix
  };

  CStringTree(); // an empty tree with sorting on
  explicit CStringTree(bool sorting);
  ~CStringTree();
  CStringTree(const CStringTree &) = delete;
  CStringTree &operator=(const CStringTree &) = delete;
  // The moved-from tree is empty, keeps its own mode and stays usable.
  CStringTree(CStringTree &&other);
  CStringTree &operator=(CStringTree &&other) noexcept;
  void swap(CStringTree &other) noexcept;
  friend void swap(CStringTree &a, CStringTree &b) noexcept { a.swap(b); }

  // Sets the ordering of later insertions. Switching sorting on over a tree
  // that holds strings first puts every child list into sorted order, so the
  // sorted descent stays exact; switching it off changes no list.
  void SetSorting(bool sorting);

  // Empties the tree and returns every pool block to the heap. The root node
  // stays the same node; the sorting mode and the pool statistics are kept.
  void Purge();

  // Stores text, or counts one more occurrence of it. True when the string was
  // not stored before; false for a repeat and for a null text. A count stops
  // at INT32_MAX. A view that holds a NUL byte cannot be stored: it throws
  // std::invalid_argument and changes nothing (so do the other view calls).
  bool Add(const char *text);
  bool Add(std::string_view text);

  // The number of times text was added, 0 when it is not stored or null. With
  // caseSensitive false, ASCII letters match either case; among several
  // matching paths the first one in list order that leads to a result counts.
  // Its cost grows with the number of stored case variants of text.
  int32_t Find(const char *text, bool caseSensitive) const;
  int32_t Find(std::string_view text, bool caseSensitive = true) const;

  // The sum of the counts of every stored string equal to text when ASCII
  // case is ignored.
  int32_t CountIgnoringCase(std::string_view text) const;

  // The longest stored string that is a prefix of text: its length and count
  // (count 0 when there is none). With case ignored, the first such path in
  // list order among the longest.
  PrefixMatch LongestPrefixOf(std::string_view text,
                              bool caseSensitive = true) const;

  // A 32-bit value per stored string, 0 for a new one. SetValue is false, and
  // changes nothing, when text is not stored.
  bool SetValue(std::string_view text, uint32_t value);
  std::optional<uint32_t> Value(std::string_view text) const;

  // Writes every stored string on a line of its own, in list order. Without a
  // file name the lines go to the process's standard output, after whatever
  // was written there before through std::cout or C's stdout. Returns 0 on
  // success, EOF when the file cannot be opened (nothing is written then) or
  // when closing it fails.
  int DumpRaw() const;
  int DumpRaw(const char *fileName) const;

  // Writes one indented line per node, the root included, flushing after each.
  void DumpTree() const;
  void DumpTree(std::ostream &stream) const;

  // Removes text entirely and returns how many times it had been added, 0
  // when it was not stored. The tree stays compressed: a node left with one
  // labelled child and no end marker merges with that child, and a node left
  // with only its end marker becomes a leaf with the marker's count and value.
  int32_t Remove(const char *text);
  int32_t Remove(std::string_view text);

  // Removes every string that begins with prefix (all for an empty one), the
  // tree staying compressed; returns how many distinct strings went.
  size_t RemovePrefix(std::string_view prefix);

  // Iteration. Add, Remove, RemovePrefix, Erase, SetSorting and Purge make
  // every iterator and range stale (SetValue none), except the iterator that
  // Erase returns; a stale one must not be used. Builds without NDEBUG stop
  // with an assertion when one is. To remove while walking, use Erase in a
  // loop (`it = tree.Erase(it)`) or RemovePrefix.
  const_iterator begin() const;
  const_iterator end() const;
  // The first stored string not less (LowerBound) or greater (UpperBound)
  // than text in signed byte order. Need sorting on: std::logic_error
  // otherwise.
  const_iterator LowerBound(std::string_view text) const;
  const_iterator UpperBound(std::string_view text) const;
  // The strings that begin with prefix, in list order, in either mode.
  PrefixRangeView PrefixRange(std::string_view prefix,
                              bool caseSensitive = true) const;
  // Removes the string at it (not end()) and returns the iterator to the one
  // after it.
  const_iterator Erase(const_iterator it);

  // The type-erased visitor behind ForEachWithPrefix.
  using RawVisitor = bool (*)(void *context, const char *text, size_t length,
                              int32_t count);

  // Calls visit(text, length, count) for every stored string that begins with
  // prefix (a null or empty prefix visits all), in list order: with sorting
  // on, ascending signed byte order. text is NUL-terminated and valid only
  // during the call. visit returns something that converts to bool: false
  // stops the walk early, and the result is false when it did. With
  // caseSensitive false, the prefix matches ASCII letters of either case.
  // visit must not change the tree (builds without NDEBUG stop with an
  // assertion when it does); collect what to remove, or use RemovePrefix.
  template <typename Visitor>
  bool ForEachWithPrefix(const char *prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    return WalkPrefix(prefix != nullptr ? std::string_view(prefix)
                                        : std::string_view(),
                      caseSensitive, visit);
  }
  template <typename Visitor>
  bool ForEachWithPrefix(std::string_view prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    CheckNoNul(prefix);
    return WalkPrefix(prefix, caseSensitive, visit);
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

  template <typename Visitor>
  bool WalkPrefix(std::string_view prefix, bool caseSensitive,
                  Visitor &visit) const {
    static_assert(std::is_invocable_v<Visitor &, const char *, size_t, int32_t>,
                  "ForEachWithPrefix: the visitor must be callable as "
                  "visit(const char *text, size_t length, int32_t count)");
    using Result =
        std::invoke_result_t<Visitor &, const char *, size_t, int32_t>;
    static_assert(std::is_convertible_v<Result, bool>,
                  "ForEachWithPrefix: the visitor must return bool: true to "
                  "go on, false to stop the walk");
    if constexpr (std::is_convertible_v<Result, bool>) {
      struct Holder {
        Visitor &visit;
      } holder{visit};
      auto call = [](void *context, const char *text, size_t length,
                     int32_t count) {
        return static_cast<bool>(
            static_cast<Holder *>(context)->visit(text, length, count));
      };
      return WalkRaw(prefix, caseSensitive, call, &holder);
    } else {
      return false;
    }
  }
  static void CheckNoNul(std::string_view text);
  void Changed() { ++stamp; }

  bool AddCounted(std::string_view text);
  bool AddText(std::string_view text);
  bool AddEndMarker(Node *parent);
  void AddLeaf(Node *parent, std::string_view text);
  void SplitNode(Node *node, std::string_view text, size_t at);
  void ExtendLeaf(Node *leaf, std::string_view rest);
  Node *NewNode(const char *text, size_t length);
  void ReleaseNode(Node *node) noexcept;
  void FreeSubtree(Node *top) noexcept;
  int32_t RemoveCounted(std::string_view text);
  int32_t RemoveText(std::string_view text);
  int32_t CountOf(std::string_view text, bool caseSensitive) const;
  Node *FindExact(std::string_view text, Node **parent) const;
  Node *FindIgnoringCase(std::string_view text) const;
  bool WalkRaw(std::string_view prefix, bool caseSensitive, RawVisitor visit,
               void *context) const;
  int DumpRawTo(FILE *file) const;
  const_iterator PathTo(std::string_view text) const;

  bool sorting;
  Node *root; // the constructor's heap node, for the life of the tree
  stringtree::detail::NodePool pool; // freeList, statistics, blockList, lock
  stringtree::detail::LabelStore labels;
  stringtree::detail::ChildLists lists; // and the root's index
  size_t stringCount;                   // distinct strings stored
  uint64_t stamp = 0;                   // changes with every change of shape
};

#endif
