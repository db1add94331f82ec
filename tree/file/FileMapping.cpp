/*
 * Holds a tree file's bytes as a shared read-only mapping with one owner at a time: the
 * constructor maps, a move hands the address over, and the destructor unmaps unless the address is
 * null.
 */
#include "tree/file/FileMapping.h"

#include "tree/FormatError.h"
#include "tree/file/FileConstants.h"
#include "tree/file/FileDescriptor.h"

#include <sys/mman.h>

#include <cerrno>

namespace stringtree::detail {

FileMapping::FileMapping(int descriptor, uint64_t fileSize,
                         const std::string &name)
    : bytes(nullptr), size(static_cast<size_t>(fileSize)) {
  // Tested before mapping, since mmap refuses a length of 0 and a reader of the header needs
  // kHeaderSize bytes to be there.
  if (fileSize < file::kHeaderSize) {
    throw FormatError(0, "not a tree file (too short)");
  }
  void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) {
    FailWith(errno, "mapping " + name);
  }
  bytes = static_cast<const unsigned char *>(mapped);
}

FileMapping::FileMapping(FileMapping &&other) noexcept
    : bytes(other.bytes), size(other.size) {
  other.bytes = nullptr;
  other.size = 0;
}

FileMapping::~FileMapping() {
  if (bytes != nullptr) {
    ::munmap(const_cast<unsigned char *>(bytes), size);
  }
}

void ReleasePages(const unsigned char *bytes, size_t size) {
  // Advice only: a failure leaves the pages where they are.
  ::madvise(const_cast<unsigned char *>(bytes), size, MADV_DONTNEED);
}

} // namespace stringtree::detail
