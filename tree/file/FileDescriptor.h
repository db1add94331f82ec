// The file layer's common ground with the system: the errors it throws, a
// file descriptor that closes itself, and a path opened to be read as a
// regular file.
#ifndef STRINGTREE_TREE_FILE_FILEDESCRIPTOR_H
#define STRINGTREE_TREE_FILE_FILEDESCRIPTOR_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

namespace stringtree::detail {

// Throws std::system_error of the generic category for error (an errno
// value): what() is "<what>: <the error's message>".
[[noreturn]] void FailWith(int error, const std::string &what);

// Throws std::system_error for a path that is not a regular file, by its
// mode as stat gives it: a folder is EISDIR, what() "<what>: Is a
// directory"; a FIFO, a device or a socket is EINVAL, what() "<what>: not a
// regular file".
[[noreturn]] void FailNotRegularFile(const std::string &what, mode_t mode);

// A file descriptor that closes itself; -1 holds none.
class Descriptor {
public:
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(Descriptor &&other) noexcept : fd(other.fd) { other.fd = -1; }
  // Takes other's descriptor; other closes the one held before.
  Descriptor &operator=(Descriptor &&other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Descriptor();
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;

  int Get() const { return fd; }
  // Closes the descriptor held and holds other.
  void Reset(int other);
  // Closes the descriptor: 0, or the error of closing.
  int Close();
  // Hands the descriptor over, to be closed by the caller; holds none.
  int Release() { return std::exchange(fd, -1); }

private:
  int fd;
};

// A path opened read-only, and its size when it was opened.
struct OpenedFile {
  Descriptor fd;
  uint64_t size;
};

// Opens path read-only, as a regular file only: a FIFO or a device is
// refused, not waited on. Failures throw std::system_error naming the path;
// a null path, "<who>: no path".
OpenedFile OpenRegularFile(const char *path, const char *who);

} // namespace stringtree::detail

#endif
