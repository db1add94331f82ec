// Writing a tree as a tree file (FileFormat.h).
#ifndef STRINGTREE_TREE_FILE_FILEWRITER_H
#define STRINGTREE_TREE_FILE_FILEWRITER_H

#include <cstddef>
#include <functional>

namespace stringtree::detail {

class TreeView;

// Hands the bytes of view's tree file, holding strings strings, to put in
// file order. put throws to stop.
using ByteSink = std::function<void(const unsigned char *bytes, size_t n)>;
void WriteTreeFile(const TreeView &view, size_t strings, const ByteSink &put);

} // namespace stringtree::detail

#endif
