// Helpers that turn a tree's shape and dumps into plain values for tests.
#ifndef STRINGTREE_TESTS_TREETESTSUPPORT_H
#define STRINGTREE_TESTS_TREETESTSUPPORT_H

#include "support/TextTools.h"
#include "tree/StringTree.h"
#include "tree/core/Node.h"

#include <filesystem>
#include <string>
#include <vector>

// A node these helpers cannot find fails the test and comes back null; a
// test ASSERTs a node is there before it reads it.

// The labels of node's children in list order, "<NULL>" for an end marker;
// none for a null node (which fails the test).
std::vector<std::string> ChildLabels(const CStringTreeNode *node);

// The child of node with the given label; fails the test when missing.
const CStringTreeNode *ChildByLabel(const CStringTreeNode *node,
                                    const std::string &label);

// Follows labels down from the root; fails the test when one is missing.
const CStringTreeNode *NodeAt(const CStringTree &tree,
                              const std::vector<std::string> &path);

void AddAll(CStringTree &tree, const std::vector<std::string> &texts);

std::vector<std::string> TreeViewLines(const CStringTree &tree);

// Raw dump through a file in a fresh temporary folder.
std::string RawDump(const CStringTree &tree);

void WriteFile(const std::filesystem::path &path, const std::string &content);

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &Path() const { return path; }

private:
  std::filesystem::path path;
};

#endif
