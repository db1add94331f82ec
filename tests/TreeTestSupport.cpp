/*
 * Turns a tree into label lists, dump text and lines that a test can compare with expected values.
 * A failed lookup is recorded with ADD_FAILURE, which does not end the test, and then yields null
 * or an empty list, so the caller has to stop before it dereferences the result.
 */
#include "TreeTestSupport.h"

#include "support/TreeAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::vector<std::string> ChildLabels(const CStringTreeNode *node) {
  std::vector<std::string> labels;
  if (node == nullptr) {
    ADD_FAILURE() << "no node to list the children of";
    return labels;
  }
  for (const CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    labels.emplace_back(child->label.Text() != nullptr ? child->label.Text()
                                                       : "<NULL>");
  }
  return labels;
}

const CStringTreeNode *ChildByLabel(const CStringTreeNode *node,
                                    const std::string &label) {
  for (const CStringTreeNode *child = node->child; child != nullptr;
       child = child->next) {
    // "<NULL>" names an end marker, as in ChildLabels, so the path {"a", "<NULL>"} leads to the
    // marker below "a".
    if (child->label.Text() != nullptr ? label == child->label.Text()
                                       : label == "<NULL>") {
      return child;
    }
  }
  ADD_FAILURE() << "no child labelled \"" << label << "\"";
  return nullptr;
}

const CStringTreeNode *NodeAt(const CStringTree &tree,
                              const std::vector<std::string> &path) {
  const CStringTreeNode *node = TreeAccess::Root(tree);
  for (const std::string &label : path) {
    // An empty path gives the root; a miss ends the walk so that null is not searched next.
    node = ChildByLabel(node, label);
    if (node == nullptr) {
      break;
    }
  }
  return node;
}

void AddAll(CStringTree &tree, const std::vector<std::string> &texts) {
  for (const std::string &text : texts) {
    tree.Add(text.c_str());
  }
}

std::vector<std::string> TreeViewLines(const CStringTree &tree) {
  std::ostringstream out;
  tree.DumpTree(out);
  return SplitLines(out.str());
}

std::string RawDump(const CStringTree &tree) {
  TempDir dir;
  const std::optional<std::string> dump =
      RawDumpThrough(tree, dir.Path() / "dump.txt");
  // EXPECT lets the function go on, so a failed dump returns "" besides failing the test.
  EXPECT_TRUE(dump.has_value()) << "DumpRaw failed";
  return dump.value_or("");
}

void WriteFile(const std::filesystem::path &path, const std::string &content) {
  // Binary mode keeps line ends from being translated on the way to disk.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "stringtree-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ignored);
}
