// The state of a CStringTree and the operations behind its API: the public
// class holds one TreeCore and forwards to it.
#ifndef STRINGTREE_TREE_CORE_TREECORE_H
#define STRINGTREE_TREE_CORE_TREECORE_H

#include "tree/core/ChildLists.h"
#include "tree/core/LabelStore.h"
#include "tree/core/Node.h"
#include "tree/core/NodePool.h"
#include "tree/search/RawVisitor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string_view>

namespace stringtree::detail {

struct TreeHook; // TreeHook.h: the way in for code that looks inside
class TreeView;  // TreeView.h

class TreeCore {
public:
  using Node = CStringTreeNode;

  // An empty tree makes no heap request: its root lives inside it, and the
  // pool, labels and lists start empty.
  explicit TreeCore(bool sorting) noexcept;
  ~TreeCore();
  TreeCore(const TreeCore &) = delete;
  TreeCore &operator=(const TreeCore &) = delete;
  // Exchanges every string and the modes; each root stays where it lives.
  void swap(TreeCore &other) noexcept;

  void SetSorting(bool sorting);
  // A copy of other's strings, counts, values and list order; the tree must
  // be empty. On std::bad_alloc it is left holding part of them.
  void CopyFrom(const TreeCore &other);
  // The same from any node view (TreeCopy.h), which holds `strings` strings.
  template <typename Source>
  void CopyFromView(const Source &view, size_t strings);
  // The same from a trie's records in pre-order (TreeBuild.h).
  template <typename Records>
  void BuildFromRecords(Records &records, size_t strings);
  bool Sorted() const { return lists.Sorted(); }
  void Purge();
  // Adds other's strings with their counts and values, linking other's
  // nodes in where they stand (Merge.cpp); other is left empty. On
  // std::bad_alloc both trees are left as they were.
  void Merge(TreeCore &other);

  // Whether a text may hold a NUL byte. Add, Tally and Assign check one
  // that may (std::invalid_argument, changing nothing); the other calls
  // leave the check to their caller.
  enum class Nul { kMayHold, kHoldsNone };
  // Adds text; true when it is new. Keeps the size and the stamp.
  bool Add(std::string_view text, Nul nul = Nul::kMayHold);
  // Adds n (above 0) occurrences of text in one walk; its count after.
  int32_t Tally(std::string_view text, int32_t n = 1);
  // Stores text if it is new (count 1) and sets its value, in one walk; a
  // stored string keeps its count. True when it is new.
  bool Assign(std::string_view text, uint32_t value);
  // Removes text; its count, 0 when it was not stored.
  int32_t Remove(std::string_view text);
  // Removes the string stored at terminal, in parent's list. Returns the node
  // that the restored compression took out of the tree, or null: its parent
  // now spells what it spelled (PathCursor::Forget).
  const Node *RemoveTerminal(const Node *parent, const Node *terminal);
  size_t RemovePrefix(std::string_view prefix);

  int32_t Count(std::string_view text, bool caseSensitive) const;
  int32_t CountIgnoringCase(std::string_view text) const;
  struct PrefixMatch {
    size_t length;
    int32_t count;
    uint32_t value;
  };
  PrefixMatch LongestPrefixOf(std::string_view text, bool caseSensitive) const;
  PrefixMatch LongestSegmentPrefixOf(std::string_view text,
                                     char separator) const;
  // The end marker or leaf that stores text, or null.
  const Node *FindExact(std::string_view text) const;
  bool SetValue(std::string_view text, uint32_t value);
  // Sets the value of the string text stored at terminal.
  void SetValueAt(const Node *terminal, std::string_view text, uint32_t value);

  // Calls visit(text, length, count), or visit(const EntryT &) with
  // EntryT's text, count and value set, for each string that begins with
  // prefix, in list order, until it returns false; false when it did.
  struct NoEntry {};
  template <typename EntryT = NoEntry, typename Visitor>
  bool WalkPrefix(std::string_view prefix, bool caseSensitive,
                  Visitor &visit) const;
  int DumpRawTo(FILE *file) const; // closes file; null is a failed open
  void DumpTree(std::ostream &stream) const;

  size_t Size() const { return stringCount; }
  uint64_t Stamp() const { return stamp; }

  // Pool records in use or free, and heap bytes held.
  struct Figures {
    size_t blocks, nodesInUse, nodesFree, labelBytes, indexBytes, totalBytes,
        mappedBytes;
  };
  Figures Memory() const;
  // Figures::totalBytes but the child indexes', in constant time.
  size_t HeldBytes() const noexcept {
    return pool.BytesHeld() + sizeof(Node) + labels.BytesHeld();
  }

  // The read-only view every search goes through (defined in TreeView.h).
  TreeView View() const;

private:
  friend struct TreeHook;
  friend class PendingNode; // releases what a failed insertion made

  // The tree's own nodes, handed out read-only by the searches.
  static Node *Own(const Node *node) { return const_cast<Node *>(node); }
  bool Walk(std::string_view prefix, bool caseSensitive, RawVisitor visit,
            void *context) const;
  void Changed() { ++stamp; }

  // Where an insertion left its text, whether the text is new, and whether
  // the bounds above it must be raised.
  struct Placed {
    Node *terminal;
    bool added;
    bool raise;
  };
  // What an insertion does to its string besides storing it: it counts
  // more (Add, Tally; Place's value is then how many), or the string's value
  // is set (Assign).
  enum class Change { kCount, kSetValue };
  template <Change kChange>
  Placed Place(std::string_view text, uint32_t value, Nul nul);
  template <Change kChange>
  Placed InsertText(std::string_view text, uint32_t value, Nul nul);
  // The branches an Assign or a SetValue passed, the last kWay of them.
  static constexpr size_t kWay = 32;
  struct Way {
    Node *kept[kWay];
    size_t depth = 0;
    void Keep(Node *branch) { kept[depth++ % kWay] = branch; }
  };
  // A value set below parent (the last branch of way, not the root): raises
  // the value bounds of parent and of the branches above it that are below
  // value. True when branches above what way kept may need it as well.
  static bool RaiseValueUp(const Way &way, Node *parent, uint32_t value);
  template <Change kChange>
  Placed Settle(Node *terminal, bool added, Node *parent, const Node *grand,
                const Way &way, uint32_t value);
  // Raises the bounds (Bounds.h) of the branches on text's way down to at
  // least count and value.
  void RaiseAlong(std::string_view text, int32_t count, uint32_t value);
  // Sets every branch's bounds to the largest count and value below it.
  void RecomputeBounds();
  Placed AddEndMarker(Node *parent);
  // Each returns the terminal it made for the text.
  Node *AddLeaf(Node *parent, std::string_view text, Nul nul);
  Node *SplitNode(Node *node, std::string_view text, size_t at, Nul nul);
  Node *ExtendLeaf(Node *leaf, std::string_view rest, Nul nul);
  Node *NewNode(CStringTreeLabel label);
  void ReleaseNode(Node *node) noexcept;
  void FreeSubtree(Node *top) noexcept;
  const Node *DetachSubtree(Node *parent, Node *top);
  void ReleaseChildrenOfRoot() noexcept;

  // What a merge makes before it changes anything, and the relinking that
  // follows (Merge.cpp).
  class MergePlan;

  Node rootNode{}; // never in the pool, never a result
  Node *const root = &rootNode;
  NodePool pool; // freeList, statistics, blockList, lock
  LabelStore labels;
  ChildLists lists;       // the sorting mode, the root's table, the indexes
  size_t stringCount = 0; // distinct strings stored
  uint64_t stamp = 0;     // changes with every change of shape
};

template <typename EntryT, typename Visitor>
bool TreeCore::WalkPrefix(std::string_view prefix, bool caseSensitive,
                          Visitor &visit) const {
  return VisitRaw<EntryT>(visit, [&](RawVisitor raw, void *context) {
    return Walk(prefix, caseSensitive, raw, context);
  });
}

} // namespace stringtree::detail

#endif
