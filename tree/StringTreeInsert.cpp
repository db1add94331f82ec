// Insertion: Add and the helpers that place new nodes.
//
// Every step that needs heap memory makes all of its requests before it
// links anything into the tree, so a std::bad_alloc leaves the strings,
// counts and node shapes as they were.
#include "tree/ChildList.h"
#include "tree/StringTree.h"

#include <cstring>
#include <memory>

using stringtree::detail::ChildStartingWith;
using stringtree::detail::SortedLink;

namespace {

char *CopyLabel(const char *text, size_t length) {
  char *label = new char[length + 1];
  std::memcpy(label, text, length);
  label[length] = '\0';
  return label;
}

// Sorted placement: an end marker goes first; a labelled node goes before the
// first labelled sibling whose first byte is not smaller than its own.
void LinkSorted(CStringTreeNode *parent, CStringTreeNode *node) {
  CStringTreeNode **link = node->label != nullptr
                               ? SortedLink(parent, node->label[0])
                               : &parent->child;
  node->next = *link;
  *link = node;
}

} // namespace

bool CStringTree::Add(const char *text) {
  const bool added = AddText(text);
  if (added) {
    ++stringCount;
  }
  return added;
}

bool CStringTree::AddText(const char *text) {
  if (text == nullptr) {
    return false;
  }
  if (*text == '\0') {
    return InsertChild(nullptr, root);
  }
  if (CStringTreeNode *child = ChildOf(root, text[0])) {
    return AddBelow(text, child);
  }
  // No child begins like text, so it cannot be a repeat.
  rootIndex[static_cast<unsigned char>(text[0])] = AddNewChild(text, root);
  return true;
}

// Makes a child of parent for text (an end marker when text is null), or
// counts a repeat when a child already takes the text.
bool CStringTree::InsertChild(const char *text, CStringTreeNode *parent) {
  if (CStringTreeNode *repeat = FindChild(text, parent)) {
    ++repeat->count;
    return false;
  }
  AddNewChild(text, parent);
  return true;
}

// Links a new node for text (an end marker when null) under parent.
CStringTreeNode *CStringTree::AddNewChild(const char *text,
                                          CStringTreeNode *parent) {
  CStringTreeNode *node =
      NewNode(text, text != nullptr ? std::strlen(text) : 0);
  LinkChild(parent, node);
  return node;
}

// Walks down from a child of the root whose label begins with text's first
// byte, one node per pass, until the text is placed.
bool CStringTree::AddBelow(const char *text, CStringTreeNode *node) {
  for (;;) {
    const char *label = node->label;
    if (label == nullptr) {
      return false;
    }
    size_t common = 0;
    while (label[common] != '\0' && label[common] == text[common]) {
      ++common;
    }
    if (common == 0) {
      return false;
    }
    if (label[common] != '\0') {
      return SplitNode(text, common, node);
    }

    const char *rest = text + common;
    if (*rest == '\0') {
      if (node->child != nullptr) {
        return InsertChild(nullptr, node);
      }
      ++node->count;
      return false;
    }
    if (node->child == nullptr) {
      return ExtendLeaf(rest, node);
    }

    if (sorting) {
      // One walk finds the child to descend into or the place of the new one.
      CStringTreeNode **link = SortedLink(node, rest[0]);
      if (*link == nullptr || (*link)->label[0] != rest[0]) {
        CStringTreeNode *leaf = NewNode(rest, std::strlen(rest));
        leaf->next = *link;
        *link = leaf;
        return true;
      }
      node = *link;
    } else {
      CStringTreeNode *match = ChildStartingWith(node, rest[0], false);
      if (match == nullptr) {
        AddNewChild(rest, node); // no child begins like rest
        return true;
      }
      node = match;
    }
    text = rest;
  }
}

// The text leaves node's label after `at` bytes. The node keeps the common
// head; a new tail node takes the rest of the label with the node's count,
// value and children; the text's own rest becomes a new leaf, or an end
// marker when the text ends here.
bool CStringTree::SplitNode(const char *text, size_t at,
                            CStringTreeNode *node) {
  const char *tailText = node->label + at;
  std::unique_ptr<char[]> tailLabel(CopyLabel(tailText, std::strlen(tailText)));
  std::unique_ptr<char[]> headLabel(CopyLabel(node->label, at));
  CStringTreeNode *tail = AllocNode();
  const char *rest = text + at;
  CStringTreeNode *leaf = nullptr;
  try {
    leaf = NewNode(*rest != '\0' ? rest : nullptr, std::strlen(rest));
  } catch (...) {
    FreeNode(tail);
    throw;
  }

  *tail = CStringTreeNode{tailLabel.release(), nullptr, node->child,
                          node->count, node->userValue};
  delete[] node->label;
  node->label = headLabel.release();
  node->userValue = 0;
  node->child = tail;
  LinkChild(node, leaf);
  node->count = 1;
  return true;
}

// A leaf gains a child: an end marker takes over the leaf's string and its
// count, and the rest of the text becomes a new leaf beside it.
bool CStringTree::ExtendLeaf(const char *rest, CStringTreeNode *leaf) {
  CStringTreeNode *marker = NewNode(nullptr, 0);
  CStringTreeNode *extension = nullptr;
  try {
    extension = NewNode(rest, std::strlen(rest));
  } catch (...) {
    ReleaseNode(marker);
    throw;
  }
  marker->count = leaf->count;
  LinkChild(leaf, marker);
  LinkChild(leaf, extension);
  return true;
}

// A node with count 1 and a copy of text as its label (none when text is
// null), not yet linked anywhere.
CStringTreeNode *CStringTree::NewNode(const char *text, size_t length) {
  std::unique_ptr<char[]> label(text != nullptr ? CopyLabel(text, length)
                                                : nullptr);
  CStringTreeNode *node = AllocNode();
  node->label = label.release();
  node->next = nullptr;
  node->child = nullptr;
  node->count = 1;
  return node;
}

// Undoes NewNode for a node that was never linked.
void CStringTree::ReleaseNode(CStringTreeNode *node) {
  delete[] node->label;
  node->label = nullptr;
  FreeNode(node);
}

void CStringTree::LinkChild(CStringTreeNode *parent,
                            CStringTreeNode *node) const {
  if (sorting) {
    LinkSorted(parent, node);
  } else {
    node->next = parent->child;
    parent->child = node;
  }
}

// Re-links every child list of the subtree in sorted order. Siblings begin
// with distinct bytes, so the result is fully ordered.
void CStringTree::SortChildLists(CStringTreeNode *node) {
  CStringTreeNode *unsorted = node->child;
  node->child = nullptr;
  while (unsorted != nullptr) {
    CStringTreeNode *next = unsorted->next;
    LinkSorted(node, unsorted);
    unsorted = next;
  }
  for (CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    SortChildLists(child);
  }
}
