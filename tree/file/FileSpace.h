// Where a tree file is written. The writer learns the file's whole size
// before its first byte, then puts runs at any offset (its records go in
// from the back), and reads the node section back once for its checksum;
// so saving holds no more of the file than a chunk, whatever its size.
#ifndef STRINGTREE_TREE_FILE_FILESPACE_H
#define STRINGTREE_TREE_FILE_FILESPACE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace stringtree::detail {

class FileSpace {
public:
  virtual ~FileSpace() = default;
  // Once, before any write: the file holds exactly size bytes.
  virtual void Reserve(uint64_t size) = 0;
  // [at, at + n) inside the reserved size; each byte written once.
  virtual void WriteAt(uint64_t at, const unsigned char *bytes, size_t n) = 0;
  // Bytes written before.
  virtual void ReadAt(uint64_t at, unsigned char *into, size_t n) = 0;
};

// A file in memory: for small files and for tests.
class MemorySpace : public FileSpace {
public:
  void Reserve(uint64_t size) override {
    if (size > bytes.max_size()) {
      throw std::length_error("Save: a file too large to hold in memory");
    }
    bytes.assign(static_cast<size_t>(size), 0);
  }
  void WriteAt(uint64_t at, const unsigned char *from, size_t n) override {
    if (n != 0) {
      std::memcpy(Place(at, n), from, n);
    }
  }
  void ReadAt(uint64_t at, unsigned char *into, size_t n) override {
    if (n != 0) {
      std::memcpy(into, Place(at, n), n);
    }
  }
  const std::vector<unsigned char> &Bytes() const { return bytes; }

private:
  unsigned char *Place(uint64_t at, size_t n) {
    if (at > bytes.size() || n > bytes.size() - at) {
      throw std::logic_error("Save: a write outside the file's planned size");
    }
    return bytes.data() + at;
  }
  std::vector<unsigned char> bytes;
};

} // namespace stringtree::detail

#endif
