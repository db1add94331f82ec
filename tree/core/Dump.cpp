// The two dumps: the raw list of stored strings and the indented node view.
#include "tree/core/TreeCore.h"

#include "tree/core/TreeView.h"
#include "tree/search/Match.h"
#include "tree/search/Traversal.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <ostream>

namespace {

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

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
