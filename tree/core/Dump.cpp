// The two dumps: the raw list of stored strings and the indented node view.
#include "tree/StringTree.h"

#include "tree/search/Match.h"
#include "tree/search/NodeView.h"
#include "tree/search/Traversal.h"

#include <cstdio>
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

int CStringTree::DumpRaw() const { return core.DumpRawTo(OpenConsole()); }

int CStringTree::DumpRaw(const char *fileName) const {
  return core.DumpRawTo(fileName != nullptr ? std::fopen(fileName, "w")
                                            : nullptr);
}

void CStringTree::DumpTree() const { core.DumpTree(std::cout); }

namespace stringtree::detail {

// Writes every stored string and a newline into an open file and closes it;
// a null file is a failed open.
int TreeCore::DumpRawTo(FILE *file) const {
  if (file == nullptr) {
    return EOF;
  }
  std::unique_ptr<FILE, FileCloser> guard(file);
  auto write = [file](const char *text, size_t length, int32_t) {
    std::fwrite(text, 1, length, file);
    std::fputc('\n', file);
    return true;
  };
  WalkPrefix({}, kObserveCase, write);
  return std::fclose(guard.release());
}

namespace {

void Indent(std::ostream &stream, size_t levels) {
  static const char kSpaces[] = "                                        "
                                "                                        ";
  constexpr size_t kChunk = sizeof kSpaces - 1;
  for (size_t left = 2 * levels; left != 0;) {
    const size_t n = left < kChunk ? left : kChunk;
    stream.write(kSpaces, static_cast<std::streamsize>(n));
    left -= n;
  }
}

} // namespace

// The root's line, then every node below it, indented two spaces a level.
void TreeCore::DumpTree(std::ostream &stream) const {
  stream << "+-<NULL>" << std::endl;
  const TreeView view = View();
  ForEachBelow(view, root, [&](TreeView::Node node, size_t depth) {
    Indent(stream, depth + 1);
    const char *label = view.Label(node);
    stream << "+-" << (label != nullptr ? label : "<NULL>") << std::endl;
  });
}

} // namespace stringtree::detail
