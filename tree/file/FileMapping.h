// A tree file mapped read-only through its descriptor, as a merge reads its
// inputs: mapped, checked (CheckHeader, VerifyFile), and walked in place.
#ifndef STRINGTREE_TREE_FILE_FILEMAPPING_H
#define STRINGTREE_TREE_FILE_FILEMAPPING_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace stringtree::detail {

class FileMapping {
public:
  // Maps size bytes of the file open as descriptor (which may be closed
  // afterwards). Throws FormatError for a file too short to be a tree file
  // and std::system_error naming `name` when the system refuses.
  FileMapping(int descriptor, uint64_t size, const std::string &name);
  ~FileMapping();
  FileMapping(FileMapping &&other) noexcept;
  FileMapping &operator=(FileMapping &&) = delete;
  FileMapping(const FileMapping &) = delete;
  FileMapping &operator=(const FileMapping &) = delete;

  const unsigned char *Bytes() const { return bytes; }
  size_t Size() const { return size; }

private:
  const unsigned char *bytes;
  size_t size;
};

// Lets the system take the pages of a read-only mapping out of the
// process: they stay in the page cache, and a later read maps them again
// without reading the disk. A walk over files larger than memory calls it
// now and then, so that what it has read does not stay resident.
void ReleasePages(const unsigned char *bytes, size_t size);

} // namespace stringtree::detail

#endif
