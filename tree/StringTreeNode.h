// The tree's two records: a node, which is also one record of a pool block,
// and the record of a pool block.
#ifndef STRINGTREE_TREE_STRINGTREENODE_H
#define STRINGTREE_TREE_STRINGTREENODE_H

#include <cstdint>

struct CStringTreeNode {
  // An owned, NUL-terminated copy from the tree's label store, never empty;
  // null for the root and an end marker. The store keeps a flag byte, and
  // for a node whose list has an index, the index pointer, in front of it.
  char *label;
  CStringTreeNode *next;  // next sibling; on the free list, the next free node
  CStringTreeNode *child; // first child; null for a leaf
  int32_t count;          // occurrence count of the string ending here
  uint32_t userValue;     // carried along, moves with a label's tail on a split
};

struct CStringTreeBlock {
  CStringTreeNode *nodes; // an array of 1000 node records
  CStringTreeBlock *next; // older block, or null
};

#endif
