// The two dumps: the raw list of stored strings and the indented node view.
#include "tree/StringTree.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <unistd.h>

namespace {

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

// The console as a file of its own: a duplicate of standard output, so that
// closing it leaves standard output open, and writes continue at the shared
// file position after everything written before, through std::cout (even
// when it is not synchronised with C's stdio) or through stdout.
FILE *OpenConsole() {
  std::cout.flush();
  std::fflush(stdout);
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0) {
    return nullptr;
  }
  FILE *console = fdopen(fd, "w");
  if (console == nullptr) {
    close(fd);
  }
  return console;
}

} // namespace

int CStringTree::DumpRaw() const { return DumpRawTo(OpenConsole()); }

int CStringTree::DumpRaw(const char *fileName) const {
  return DumpRawTo(fileName != nullptr ? std::fopen(fileName, "w") : nullptr);
}

// Writes the raw dump into an open file and closes it; a null file is a
// failed open.
int CStringTree::DumpRawTo(FILE *file) const {
  if (file == nullptr) {
    return EOF;
  }
  std::unique_ptr<FILE, FileCloser> guard(file);
  WriteStrings(file, nullptr, nullptr);
  return std::fclose(guard.release());
}

// A null node starts at the root, whose own line is not written. Leaves and
// end markers write their full string; an end marker's is its parent's.
void CStringTree::WriteStrings(FILE *file, const CStringTreeNode *node,
                               const char *prefix) const {
  const bool topLevel = node == nullptr;
  const size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
  for (const CStringTreeNode *n = topLevel ? root : node; n != nullptr;
       n = n->next) {
    const size_t labelLength = n->label != nullptr ? std::strlen(n->label) : 0;
    std::unique_ptr<char[]> full(new char[prefixLength + labelLength + 3]);
    if (prefixLength != 0) {
      std::memcpy(full.get(), prefix, prefixLength);
    }
    if (labelLength != 0) {
      std::memcpy(full.get() + prefixLength, n->label, labelLength);
    }
    full[prefixLength + labelLength] = '\0';
    if (!topLevel && (n->child == nullptr || n->label == nullptr)) {
      std::fwrite(full.get(), 1, prefixLength + labelLength, file);
      std::fwrite("\n", 1, 1, file);
    }
    if (n->child != nullptr) {
      WriteStrings(file, n->child, full.get());
    }
  }
}

void CStringTree::DumpTree() const { DumpTree(std::cout); }

void CStringTree::DumpTree(std::ostream &stream) const {
  WriteTreeView(stream, nullptr, 0);
}

void CStringTree::WriteTreeView(std::ostream &stream,
                                const CStringTreeNode *node, int depth) const {
  for (const CStringTreeNode *n = node != nullptr ? node : root; n != nullptr;
       n = n->next) {
    for (int level = 0; level < depth; ++level) {
      stream << "  ";
    }
    stream << "+-" << (n->label != nullptr ? n->label : "<NULL>") << std::endl;
    if (n->child != nullptr) {
      WriteTreeView(stream, n->child, depth + 1);
    }
  }
}
