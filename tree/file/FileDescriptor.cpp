#include "tree/file/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace stringtree::detail {

namespace {

// A path that is not a regular file, of code EINVAL (errno has no word
// for the kind of file: ENODEV or ENXIO would say that a device is
// missing), with the message that says what is wrong.
class PathKindCategory : public std::error_category {
public:
  const char *name() const noexcept override { return "stringtree path"; }
  std::string message(int) const override { return "not a regular file"; }
  std::error_condition
  default_error_condition(int code) const noexcept override {
    return std::generic_category().default_error_condition(code);
  }
};

} // namespace

void FailWith(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

void FailNotRegularFile(const std::string &what, mode_t mode) {
  if (S_ISDIR(mode)) {
    FailWith(EISDIR, what);
  }
  static const PathKindCategory category;
  throw std::system_error(EINVAL, category, what);
}

Descriptor::~Descriptor() {
  if (fd >= 0) {
    ::close(fd);
  }
}

void Descriptor::Reset(int other) {
  if (fd >= 0) {
    ::close(fd);
  }
  fd = other;
}

int Descriptor::Close() {
  const int result = ::close(fd);
  fd = -1;
  return result == 0 ? 0 : errno;
}

OpenedFile OpenRegularFile(const char *path, const char *who) {
  if (path == nullptr) {
    FailWith(EINVAL, std::string(who) + ": no path");
  }
  // Not blocking: a FIFO is refused below instead of waiting for a writer.
  Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat facts {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &facts) != 0) {
    FailWith(errno, path);
  }
  if (!S_ISREG(facts.st_mode)) {
    FailNotRegularFile(path, facts.st_mode);
  }
  return {std::move(fd), static_cast<uint64_t>(facts.st_size)};
}

} // namespace stringtree::detail
