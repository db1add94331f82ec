/*
 * Checks a tree's structure and returns a message for the first broken rule, or an empty string
 * when all hold. The constructor gathers the pool blocks and one flag per record; Run then tests
 * the root, its descendants, the root index, the free list and the pool counters. The tree walk
 * and the free list claim records from the same flags, so each record must turn up exactly once
 * between them. The walk has to come first: the free list check needs its running total, and the
 * index check follows sibling links it has shown to end.
 */
#include "tree/StringTreeCheck.h"

#include "tree/StringTreeInternals.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <vector>

namespace {

class Checker {
public:
  explicit Checker(const CStringTree &tree)
      : root(CStringTreeInternals::Root(tree)),
        sorted(CStringTreeInternals::Sorting(tree)) {
    for (const CStringTreeBlock *block = CStringTreeInternals::BlockList(tree);
         block != nullptr; block = block->next) {
      blocks.push_back(block->nodes);
    }
    // Address order lets PoolIndex search by halves. std::less is needed because the built-in <
    // gives no dependable order for pointers into separate arrays.
    std::sort(blocks.begin(), blocks.end(), std::less<>());
    seen.assign(blocks.size() * CStringTree::kBlockNodes, false);
  }

  std::string Run(const CStringTree &tree) {
    if (root == nullptr || root->label != nullptr || root->next != nullptr ||
        root->count != 0) {
      return "root has a label, a sibling or a count";
    }
    if (InPool(root)) {
      return "root lives in a pool block";
    }
    if (std::string error = CheckChildren(root); !error.empty()) {
      return error;
    }
    if (std::string error = CheckRootIndex(tree); !error.empty()) {
      return error;
    }
    if (std::string error = CheckFreeList(tree); !error.empty()) {
      return error;
    }
    const CStringTreePoolStats stats = CStringTreeInternals::Stats(tree);
    if (stats.freeCount !=
        stats.grownCount - stats.reusedCount + stats.releasedCount) {
      return "pool statistics disagree";
    }
    return {};
  }

private:
  // The node's position among all pool records, or -1 outside the pool.
  long PoolIndex(const CStringTreeNode *node) const {
    // Finds the first block starting after the node, so only the block before it can hold the
    // node. Record 3 of the second block gets index 1 * kBlockNodes + 3.
    auto after =
        std::upper_bound(blocks.begin(), blocks.end(), node, std::less<>());
    if (after == blocks.begin()) {
      return -1;
    }
    const CStringTreeNode *first = *(after - 1);
    if (!std::less<>()(node, first + CStringTree::kBlockNodes)) {
      return -1;
    }
    return (after - 1 - blocks.begin()) * CStringTree::kBlockNodes +
           (node - first);
  }

  bool InPool(const CStringTreeNode *node) const {
    return PoolIndex(node) >= 0;
  }

  // Refusing a second claim also ends the walk on a looped child, sibling or free list.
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

  std::string CheckChildren(const CStringTreeNode *parent) {
    std::bitset<256> firstBytes;
    bool hasMarker = false;
    int previous = -129; // below every signed first byte
    for (const CStringTreeNode *child = parent->child; child != nullptr;
         child = child->next) {
      // Claimed before any field is read, so a pointer outside the pool is reported, not followed.
      if (std::string error = Claim(child); !error.empty()) {
        return error;
      }
      if (child->count < 1) {
        return "node with a count below 1";
      }
      if (child->label == nullptr) {
        if (hasMarker) {
          return "two end markers under one node";
        }
        if (child->child != nullptr) {
          return "end marker with children";
        }
        if (sorted && child != parent->child) {
          return "end marker not first in a sorted list";
        }
        hasMarker = true;
        continue;
      }
      if (child->label[0] == '\0') {
        return "empty label";
      }
      const unsigned char first = static_cast<unsigned char>(child->label[0]);
      if (firstBytes.test(first)) {
        return "siblings begin with the same byte";
      }
      firstBytes.set(first);
      // Order is by signed byte, so 0x80 counts as -128 and precedes 'a' (97), while the bitset
      // above needs the unsigned 128 as its index.
      const int key = static_cast<signed char>(child->label[0]);
      if (sorted && key <= previous) {
        return "sorted list out of order";
      }
      previous = key;
      if (std::string error = CheckChildren(child); !error.empty()) {
        return error;
      }
    }
    return {};
  }

  // Rebuilds the expected table from the root's children, whose first bytes are already known to
  // differ. Bytes that start no child must map to null, and an end marker has no slot.
  std::string CheckRootIndex(const CStringTree &tree) const {
    const CStringTreeNode *byFirst[256] = {};
    for (const CStringTreeNode *child = root->child; child != nullptr;
         child = child->next) {
      if (child->label != nullptr) {
        byFirst[static_cast<unsigned char>(child->label[0])] = child;
      }
    }
    for (int b = 0; b < 256; ++b) {
      if (CStringTreeInternals::RootIndex(
              tree, static_cast<unsigned char>(b)) != byFirst[b]) {
        return "root index disagrees with the root's children";
      }
    }
    return {};
  }

  std::string CheckFreeList(const CStringTree &tree) {
    for (const CStringTreeNode *node = CStringTreeInternals::FreeList(tree);
         node != nullptr; node = node->next) {
      if (std::string error = Claim(node); !error.empty()) {
        return "free list: " + error;
      }
    }
    // Each claim sets a fresh flag, so equal totals mean no record was missed.
    if (claimed != seen.size()) {
      return "pool records neither in the tree nor free";
    }
    return {};
  }

  const CStringTreeNode *root;
  bool sorted;
  std::vector<const CStringTreeNode *> blocks;
  std::vector<bool> seen; // one flag per pool record
  size_t claimed = 0;
};

} // namespace

std::string CheckInvariants(const CStringTree &tree) {
  return Checker(tree).Run(tree);
}
