#include "tree/file/DescriptorSpace.h"

#include "tree/file/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace stringtree::detail {

namespace {

// Writes all n bytes at an offset.
void WriteAllAt(int fd, uint64_t at, const unsigned char *bytes, size_t n,
                const std::string &what) {
  while (n > 0) {
    const ssize_t written = ::pwrite(fd, bytes, n, static_cast<off_t>(at));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      FailWith(errno, what);
    }
    bytes += written;
    at += static_cast<uint64_t>(written);
    n -= static_cast<size_t>(written);
  }
}

// Reads all n bytes at an offset; the file ending before them is EIO.
void ReadAllAt(int fd, uint64_t at, unsigned char *into, size_t n,
               const std::string &what) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(at));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      FailWith(got < 0 ? errno : EIO, what);
    }
    into += got;
    at += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
}

// Claims length bytes for the file: 0, or the error. A file system that
// cannot claim blocks has the file's length set instead.
int Allocate(int fd, off_t length) {
  int error = 0;
  while (length != 0 && ::fallocate(fd, 0, 0, length) != 0) {
    error = errno;
    if (error != EINTR) {
      break;
    }
  }
  if (error == EOPNOTSUPP || error == ENOSYS) { // not on this file system
    error = ::ftruncate(fd, length) == 0 ? 0 : errno;
  }
  return error;
}

} // namespace

DescriptorSpace::DescriptorSpace(int descriptor, const std::string &path)
    : fd(descriptor), writing("writing " + path),
      reading("reading back " + path) {}

void DescriptorSpace::Reserve(uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    FailWith(EFBIG, writing);
  }
  if (const int error = Allocate(fd, static_cast<off_t>(size))) {
    FailWith(error, writing);
  }
}

void DescriptorSpace::WriteAt(uint64_t at, const unsigned char *bytes,
                              size_t n) {
  WriteAllAt(fd, at, bytes, n, writing);
}

void DescriptorSpace::ReadAt(uint64_t at, unsigned char *into, size_t n) {
  ReadAllAt(fd, at, into, n, reading);
}

} // namespace stringtree::detail
