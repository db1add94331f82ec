/*
 * Checks the links, counts and indexes of a tree against each other and returns the text of the
 * first broken rule, or an empty string when all hold. The constructor gathers the pool blocks;
 * Run then checks the root, the nodes with their child lists, the number of strings, the root
 * table and last the free list. Tree nodes and free nodes claim their pool records in one shared
 * set of flags, so a record used twice or lost shows up.
 */
#include "support/StringTreeCheck.h"

#include "support/TextTools.h"
#include "support/TreeAccess.h"
#include "tree/core/ChildIndex.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <vector>

namespace {

using stringtree::detail::ChildIndex;

class Checker {
public:
  explicit Checker(const CStringTree &tree)
      : tree(tree), root(TreeAccess::Root(tree)),
        sorted(TreeAccess::Sorting(tree)) {
    for (const CStringTreeBlock *block = TreeAccess::BlockList(tree);
         block != nullptr; block = block->next) {
      blocks.push_back(block->nodes);
    }
    // PoolIndex does a binary search by address. std::less orders pointers into unrelated blocks,
    // which a plain < does not guarantee.
    std::sort(blocks.begin(), blocks.end(), std::less<>());
    seen.assign(blocks.size() * TreeAccess::kBlockNodes, false);
  }

  std::string Run() {
    if (root == nullptr || root->label.Text() != nullptr ||
        root->next != nullptr || root->count != 0) {
      return "root has a label, a sibling or a count";
    }
    if (PoolIndex(root) >= 0) {
      return "root lives in a pool block";
    }
    // The root's list is checked directly because CheckNode would reject the root itself: it has
    // no pool record and its count is 0.
    std::string error = CheckList(root);
    TreeAccess::ForEachNode(
        tree, [this, &error](const CStringTreeNode *node, size_t) {
          // The walk goes on after a failure, but this test skips the remaining nodes and keeps
          // the first message.
          if (error.empty()) {
            error = CheckNode(node);
          }
        });
    // The terminal count is complete only if no node failed, hence the test of error first.
    if (error.empty() && terminals != tree.Size()) {
      error = "Size() disagrees with the strings stored";
    }
    if (error.empty()) {
      error = CheckRootTable();
    }
    if (error.empty()) {
      error = CheckFreeList();
    }
    return error;
  }

private:
  // The node's position among all pool records, or -1 outside the pool.
  long PoolIndex(const CStringTreeNode *node) const {
    // Finds the first block that starts after the node, so the block before it is the only one
    // that can hold the node. With blocks of 100 nodes, record 5 of the second block gets index
    // 105.
    auto after =
        std::upper_bound(blocks.begin(), blocks.end(), node, std::less<>());
    if (after == blocks.begin()) {
      return -1;
    }
    const CStringTreeNode *first = *(after - 1);
    if (!std::less<>()(node, first + TreeAccess::kBlockNodes)) {
      return -1;
    }
    return (after - 1 - blocks.begin()) * TreeAccess::kBlockNodes +
           (node - first);
  }

  // Marks the node's pool record as taken and fails if it already was. This catches a node linked
  // from two places, or one both in the tree and on the free list. Repeats return early, so
  // claimed counts distinct records.
  std::string Claim(const CStringTreeNode *node) {
    const long index = PoolIndex(node);
    if (index < 0) {
      return "node outside every pool block";
    }
    if (seen[static_cast<size_t>(index)]) {
      return "node reached twice";
    }
    seen[static_cast<size_t>(index)] = true;
    ++claimed;
    return {};
  }

  std::string CheckNode(const CStringTreeNode *node) {
    if (std::string error = Claim(node); !error.empty()) {
      return error;
    }
    if (node->count < 1) {
      return "node with a count below 1";
    }
    // A string ends either at an end marker or at a leaf. With "car" and "cart" stored, node "car"
    // holds a marker and the leaf "t", which makes two terminals.
    if (node->label.Text() == nullptr) {
      ++terminals;
      return node->child != nullptr ? "end marker with children" : "";
    }
    if (node->label.Text()[0] == '\0') {
      return "empty label";
    }
    if (node->child == nullptr) {
      ++terminals;
      return TreeAccess::IndexOf(node) != nullptr ? "leaf with a child index"
                                                  : "";
    }
    return CheckList(node);
  }

  // The list of parent's children: markers, first bytes, order, shape,
  // index.
  std::string CheckList(const CStringTreeNode *parent) const {
    // One bit per byte value. The cast to unsigned char below keeps bytes above 127 from becoming
    // negative positions where char is signed.
    std::bitset<256> firstBytes;
    bool hasMarker = false;
    const char *previous = nullptr; // the last labelled child's label
    size_t labelled = 0;
    for (const CStringTreeNode *child = parent->child; child != nullptr;
         child = child->next) {
      // A branch's count and value are bounds of everything below it.
      if (parent != root && (child->count > parent->count ||
                             child->userValue > parent->userValue)) {
        return "a bound below a child's count or value";
      }
      if (child->label.Text() == nullptr) {
        if (hasMarker) {
          return "two end markers under one node";
        }
        // An unsorted list may hold its marker at any position.
        if (sorted && child != parent->child) {
          return "end marker not first in a sorted list";
        }
        hasMarker = true;
        continue;
      }
      ++labelled;
      const unsigned char first =
          static_cast<unsigned char>(child->label.Text()[0]);
      if (firstBytes.test(first)) {
        return "siblings begin with the same byte";
      }
      firstBytes.set(first);
      // First bytes are enough to compare, because siblings have just been shown to differ there.
      if (sorted && previous != nullptr &&
          !SignedByteLess(previous[0], child->label.Text()[0])) {
        return "sorted list out of order";
      }
      previous = child->label.Text();
    }
    if (std::string error = CheckShape(parent, labelled, hasMarker);
        !error.empty()) {
      return error;
    }
    return CheckIndex(parent, labelled);
  }

  // Below the root, a node with one child only should have been merged with
  // it (or, with an end marker alone, have become a leaf), and a list longer
  // than the threshold is looked up through an index. The root has neither
  // rule: it has a table and is never merged.
  std::string CheckShape(const CStringTreeNode *parent, size_t labelled,
                         bool hasMarker) const {
    if (parent == root) {
      return {};
    }
    // For example, "abc" stored alone has to be one leaf, not "ab" with a single child "c".
    if (labelled == 1 && !hasMarker) {
      return "labelled node with one labelled child and no end marker";
    }
    if (labelled == 0 && hasMarker) {
      return "labelled node with only an end marker below it";
    }
    // Only the absence of an index on a long list is an error; a short list may have one.
    if (labelled > TreeAccess::kIndexThreshold &&
        TreeAccess::IndexOf(parent) == nullptr) {
      return "long list without a child index";
    }
    return {};
  }

  // Keys in strictly rising order cannot repeat, so entries that equal the labelled children in
  // number and all come from the list cover each of them exactly once. End markers have no entry.
  std::string CheckIndex(const CStringTreeNode *parent, size_t labelled) const {
    const ChildIndex *index = TreeAccess::IndexOf(parent);
    if (index == nullptr) {
      return {};
    }
    if (index->size != labelled || index->capacity < index->size) {
      return "child index size disagrees with the list";
    }
    for (size_t i = 0; i < index->size; ++i) {
      const CStringTreeNode *child = index->Children()[i];
      if (child == nullptr || child->label.Text() == nullptr ||
          child->label.Text()[0] != index->Keys()[i]) {
        return "child index names a wrong child";
      }
      if (i > 0 && !SignedByteLess(index->Keys()[i - 1], index->Keys()[i])) {
        return "child index out of order";
      }
      bool inList = false;
      // Compares by address, so a node with the right first byte that is not linked under this
      // parent is still caught.
      for (const CStringTreeNode *c = parent->child; c != nullptr;
           c = c->next) {
        inList = inList || c == child;
      }
      if (!inList) {
        return "child index names a node outside the list";
      }
    }
    return {};
  }

  std::string CheckRootTable() const {
    // Rebuilds the expected table from the list. Bytes without a child stay null, so a stale entry
    // is found as well as a missing one. CheckList has already ruled out two children for one
    // slot.
    const CStringTreeNode *byFirst[256] = {};
    for (const CStringTreeNode *child = root->child; child != nullptr;
         child = child->next) {
      if (child->label.Text() != nullptr) {
        byFirst[static_cast<unsigned char>(child->label.Text()[0])] = child;
      }
    }
    for (int b = 0; b < 256; ++b) {
      if (TreeAccess::RootIndex(tree, static_cast<unsigned char>(b)) !=
          byFirst[b]) {
        return "root table disagrees with the root's children";
      }
    }
    return {};
  }

  // Has to run after the tree walk, whose claims expose a free node that is still in use. A cycle
  // in the free list also ends here, since its first repeated node fails to claim.
  std::string CheckFreeList() {
    for (const CStringTreeNode *node = TreeAccess::FreeList(tree);
         node != nullptr; node = node->next) {
      if (std::string error = Claim(node); !error.empty()) {
        return "free list: " + error;
      }
    }
    // With two blocks of 100 nodes and 150 of them in the tree, exactly 50 must be on the free
    // list.
    if (claimed != seen.size()) {
      return "pool records neither in the tree nor free";
    }
    return {};
  }

  const CStringTree &tree;
  const CStringTreeNode *root;
  bool sorted;
  std::vector<const CStringTreeNode *> blocks;
  std::vector<bool> seen; // one flag per pool record
  size_t claimed = 0;
  size_t terminals = 0; // end markers and leaves met
};

} // namespace

std::string CheckInvariants(const CStringTree &tree) {
  // Flags and counters are not reset by Run, so each check needs a new Checker.
  return Checker(tree).Run();
}
