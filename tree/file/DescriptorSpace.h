// The space of a file written through its descriptor: a save's new file,
// and the spool file of a large save to a stream.
#ifndef STRINGTREE_TREE_FILE_DESCRIPTORSPACE_H
#define STRINGTREE_TREE_FILE_DESCRIPTORSPACE_H

#include "tree/file/FileSpace.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace stringtree::detail {

// A file being written through its descriptor, which it does not own. Its
// blocks are claimed up front where the file system can, so a full disk
// shows before the first record, and the records, which go in from the
// back, lie in one run. Failures throw std::system_error naming path.
class DescriptorSpace : public FileSpace {
public:
  DescriptorSpace(int descriptor, const std::string &path);
  void Reserve(uint64_t size) override;
  void WriteAt(uint64_t at, const unsigned char *bytes, size_t n) override;
  void ReadAt(uint64_t at, unsigned char *into, size_t n) override;

private:
  int fd;
  std::string writing, reading;
};

} // namespace stringtree::detail

#endif
