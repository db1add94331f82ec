/// \file
/// The error of a file that is not a sound tree file: damaged, truncated,
/// of another version, or not one at all.
#ifndef STRINGTREE_TREE_FORMATERROR_H
#define STRINGTREE_TREE_FORMATERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace stringtree {

/// \copydoc FormatError.h
class FormatError : public std::runtime_error {
public:
  /// what() reads "tree file: <problem> at offset <offset>".
  FormatError(uint64_t at, const std::string &problem)
      : std::runtime_error("tree file: " + problem + " at offset " +
                           std::to_string(at)),
        offset(at) {}
  /// The same fault, found in the file at path: what() reads "<path>: "
  /// and then fault's what().
  FormatError(const std::string &path, const FormatError &fault)
      : std::runtime_error(path + ": " + fault.what()), offset(fault.offset) {}
  /// The file offset where the problem was found.
  uint64_t Offset() const noexcept { return offset; }

private:
  uint64_t offset;
};

} // namespace stringtree

#endif
