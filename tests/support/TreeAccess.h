// The tests' look inside a tree: its root, pool, label store and lists, and
// the pool calls that tests drive directly, all through the library's hook
// (tree/core/TreeHook.h). Normal callers use CStringTree's public operations
// only.
#ifndef STRINGTREE_TESTS_SUPPORT_TREEACCESS_H
#define STRINGTREE_TESTS_SUPPORT_TREEACCESS_H

#include "tree/StringTree.h"
#include "tree/core/ChildIndex.h"
#include "tree/core/TreeBuild.h"
#include "tree/core/TreeHook.h"
#include "tree/core/TreeView.h"
#include "tree/file/FileCheck.h"
#include "tree/file/FileWriter.h"
#include "tree/file/RecordStream.h"
#include "tree/search/Traversal.h"

#include <string>

namespace stringtree::detail {

struct TreeAccess {
  static const TreeCore &Core(const CStringTree &tree) {
    return TreeHook::Core(tree);
  }
  static TreeCore &MutableCore(CStringTree &tree) {
    return TreeHook::Core(tree);
  }

  // Records per pool block and heap bytes a block, and the list length past
  // which a list has an index.
  static constexpr int kBlockNodes = NodePool::kBlockNodes;
  static constexpr size_t kBlockBytes = NodePool::kBlockBytes;
  static inline const size_t kIndexThreshold = ChildLists::kIndexThreshold;

  // The child index of node's own list, or null.
  static const ChildIndex *IndexOf(const CStringTreeNode *node) {
    return ChildLists::IndexOf(node);
  }
  static const CStringTreeNode *Root(const CStringTree &tree) {
    return TreeHook::Root(Core(tree));
  }
  static bool Sorting(const CStringTree &tree) { return Core(tree).Sorted(); }
  static const NodePool &Pool(const CStringTree &tree) {
    return TreeHook::Pool(Core(tree));
  }
  static const LabelStore &Labels(const CStringTree &tree) {
    return TreeHook::Labels(Core(tree));
  }
  static const CStringTreeNode *FreeList(const CStringTree &tree) {
    return Pool(tree).FreeList();
  }
  static const CStringTreeBlock *BlockList(const CStringTree &tree) {
    return Pool(tree).BlockList();
  }
  static NodePool::Stats Stats(const CStringTree &tree) {
    return Pool(tree).Statistics();
  }
  // The root's child beginning with first, as its table has it.
  static const CStringTreeNode *RootIndex(const CStringTree &tree,
                                          unsigned char first) {
    return TreeHook::Lists(Core(tree))
        .Find(Root(tree), static_cast<char>(first));
  }

  // Calls visit(node, depth) for every node below the root, each before its
  // children, in list order; the root's children have depth 0.
  template <typename Visit>
  static void ForEachNode(const CStringTree &tree, Visit &&visit) {
    ForEachBelow(Core(tree).View(), Root(tree), visit);
  }

  // The terminal node an iterator stands at, null at the end.
  static const CStringTreeNode *
  Terminal(const CStringTree::const_iterator &it) {
    return TreeHook::Terminal(it);
  }

  // The tree file of format version 1, which keeps no bounds: the files an
  // older library wrote, which this one still reads.
  static std::string FileWithoutBounds(const CStringTree &tree) {
    return FileOfVersion(tree, FileVersion::kVersion1);
  }
  // The tree file of format version 2: records not packed, no label pool.
  static std::string FileOfVersion2(const CStringTree &tree) {
    return FileOfVersion(tree, FileVersion::kVersion2);
  }
  static std::string FileOfVersion(const CStringTree &tree,
                                   FileVersion version) {
    std::string bytes;
    WriteTreeFile(
        Core(tree).View(), tree.Size(),
        [&](const unsigned char *b, size_t n) {
          bytes.append(reinterpret_cast<const char *>(b), n);
        },
        version);
    return bytes;
  }

  // The tree built, unchecked, from the records of a version 3 file whose
  // node section is cut to its first `kept` bytes, with the 16 zero bytes
  // after them: what Load builds once the file is checked. The file has no
  // label section.
  static CStringTree BuildFromCutNodes(const std::string &file, size_t kept) {
    const auto *whole = reinterpret_cast<const unsigned char *>(file.data());
    SnapshotLayout layout = CheckHeader(whole, file.size());
    const std::string cut =
        file.substr(0, layout.nodesAt + kept) + std::string(16, '\0');
    layout.nodesEnd = layout.nodesAt + kept;
    CStringTree tree(layout.sorted);
    file::PackedRecordStream<file::ThrowFault> records(
        reinterpret_cast<const unsigned char *>(cut.data()), layout);
    MutableCore(tree).BuildFromRecords(records, layout.strings);
    return tree;
  }

  static CStringTreeNode *AllocNode(CStringTree &tree) {
    return TreeHook::Pool(MutableCore(tree)).Alloc();
  }
  // n nodes taken at once, as a build from a file's records takes a list.
  static CStringTreeNode *TakeList(CStringTree &tree, size_t n) {
    NodePool::Batch batch(TreeHook::Pool(MutableCore(tree)));
    return batch.TakeList(n);
  }
  static void FreeNode(CStringTree &tree, CStringTreeNode *node) {
    TreeHook::Pool(MutableCore(tree)).Free(node);
  }
  static void FreeSubtree(CStringTree &tree, CStringTreeNode *node) {
    TreeHook::FreeSubtree(MutableCore(tree), node);
  }

  // Faulty shapes made by hand, for the invariant checker's own tests. A pool
  // node with count 1, no children and label (a copy of another node's label
  // word, or none for an end marker) goes to the front of parent's list, past
  // the lists' bookkeeping (order, the root's table, indexes). UnlinkFront
  // takes the front node out again and frees it, leaving its label to its
  // owner, so that the tree is as before and can be destroyed.
  static CStringTreeNode *LinkAtFront(CStringTree &tree,
                                      const CStringTreeNode *parent,
                                      CStringTreeLabel label) {
    CStringTreeNode *owner = const_cast<CStringTreeNode *>(parent);
    CStringTreeNode *node = AllocNode(tree);
    node->label = label;
    node->next = owner->child;
    node->child = nullptr;
    node->count = 1;
    owner->child = node;
    return node;
  }
  static void UnlinkFront(CStringTree &tree, const CStringTreeNode *parent) {
    CStringTreeNode *owner = const_cast<CStringTreeNode *>(parent);
    CStringTreeNode *node = owner->child;
    owner->child = node->next;
    node->label = CStringTreeLabel{0};
    FreeNode(tree, node);
  }
};

} // namespace stringtree::detail

using TreeAccess = stringtree::detail::TreeAccess;
using PoolStats = stringtree::detail::NodePool::Stats;

#endif
