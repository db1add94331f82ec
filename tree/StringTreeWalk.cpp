// Read-only walks: the stored strings under a prefix, and the memory figure.
#include "tree/AsciiCase.h"
#include "tree/StringTree.h"

#include <cstring>
#include <vector>

namespace {

// The walk's state. text[0, length) is the string of the node being
// visited; the buffer only grows, so a walk allocates a few times at most.
struct Walk {
  CStringTree::RawVisitor visit;
  void *context;
  bool caseSensitive;
  std::vector<char> text = std::vector<char>(64);
  size_t length = 0;

  void Append(const char *label) {
    for (const char *p = label; *p != '\0'; ++p) {
      if (length + 1 >= text.size()) {
        text.resize(text.size() * 2);
      }
      text[length++] = *p;
    }
  }

  bool Visit(int32_t count) {
    text[length] = '\0';
    return visit(context, text.data(), length, count);
  }
};

bool SameByte(const Walk &walk, char a, char b) {
  return walk.caseSensitive
             ? a == b
             : stringtree::AsciiToLower(a) == stringtree::AsciiToLower(b);
}

// Visits every stored string at or below node, whose string is walk.text.
bool VisitSubtree(Walk &walk, const CStringTreeNode *node) {
  if (node->child == nullptr) {
    return walk.Visit(node->count);
  }
  for (const CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    if (child->label == nullptr) {
      if (!walk.Visit(child->count)) {
        return false;
      }
      continue;
    }
    const size_t keep = walk.length;
    walk.Append(child->label);
    const bool goOn = VisitSubtree(walk, child);
    walk.length = keep;
    if (!goOn) {
      return false;
    }
  }
  return true;
}

// Visits the subtrees below node whose strings begin with node's string and
// then prefix (not empty). Case-insensitive matching may take several paths.
bool VisitMatching(Walk &walk, const CStringTreeNode *node,
                   const char *prefix) {
  for (const CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    const char *label = child->label;
    if (label == nullptr) {
      continue;
    }
    size_t i = 0;
    while (label[i] != '\0' && prefix[i] != '\0' &&
           SameByte(walk, label[i], prefix[i])) {
      ++i;
    }
    if (label[i] != '\0' && prefix[i] != '\0') {
      continue; // they differ
    }
    const size_t keep = walk.length;
    walk.Append(label);
    const bool goOn = prefix[i] == '\0'
                          ? VisitSubtree(walk, child)
                          : VisitMatching(walk, child, prefix + i);
    walk.length = keep;
    if (!goOn) {
      return false;
    }
  }
  return true;
}

void CountNodes(const CStringTreeNode *node, CStringTree::MemoryUse &use) {
  for (const CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    ++use.nodesInUse;
    if (child->label != nullptr) {
      use.labelBytes += std::strlen(child->label) + 1;
    }
    CountNodes(child, use);
  }
}

} // namespace

bool CStringTree::WalkPrefix(const char *prefix, bool caseSensitive,
                             RawVisitor visit, void *context) const {
  Walk walk{visit, context, caseSensitive};
  if (prefix != nullptr && *prefix != '\0') {
    return VisitMatching(walk, root, prefix);
  }
  return root->child == nullptr || VisitSubtree(walk, root);
}

CStringTree::MemoryUse CStringTree::Memory() const {
  MemoryUse use{};
  for (const CStringTreeBlock *block = blockList; block != nullptr;
       block = block->next) {
    ++use.blocks;
  }
  for (const CStringTreeNode *node = freeList; node != nullptr;
       node = node->next) {
    ++use.nodesFree;
  }
  CountNodes(root, use);
  use.totalBytes = use.blocks * (kBlockNodes * sizeof(CStringTreeNode) +
                                 sizeof(CStringTreeBlock)) +
                   sizeof(CStringTreeNode) + use.labelBytes;
  return use;
}
