// A stream error from its buffer reaches the caller as it was thrown (an
// out-of-memory stays std::bad_alloc), not as a failed stream, and a stream
// failure as std::system_error with the cause the stream layer gives: for
// the time of a read or a write, the stream's exception mask is badbit
// alone, whatever the caller's mask holds.
#ifndef STRINGTREE_TREE_FILE_RETHROWINGSTREAM_H
#define STRINGTREE_TREE_FILE_RETHROWINGSTREAM_H

#include "tree/file/FileDescriptor.h"

#include <cerrno>
#include <ios>
#include <string>
#include <system_error>

namespace stringtree::detail {

// Sets the stream's exception mask to badbit for its lifetime, so that what
// the buffer throws comes out while the end of an input only shows in what
// a read gives (failbit and eofbit never throw); puts the caller's mask
// back after.
class RethrowingStream {
public:
  explicit RethrowingStream(std::ios &watched)
      : stream(watched), mask(watched.exceptions()) {
    stream.exceptions(std::ios::badbit);
  }
  // Keeps errno, which may hold the cause of the failure in flight.
  ~RethrowingStream() {
    const int cause = errno;
    try {
      stream.exceptions(mask);
    } catch (const std::ios::failure &) {
      // The caller's mask holds a state the stream is now in (the end of an
      // input that was too short, an error already on its way): the mask is
      // back, and the caller hears of the fault from the reader.
    }
    errno = cause;
  }
  RethrowingStream(const RethrowingStream &) = delete;
  RethrowingStream &operator=(const RethrowingStream &) = delete;

private:
  std::ios &stream;
  std::ios::iostate mask;
};

// The errno of a stream operation that failed, errno cleared before it: the
// system's error a failure carries (a file stream's read error), else the
// one the buffer's system call left (a file stream's write error), else EIO
// for a stream that tells no cause.
inline int StreamCause(const std::error_code &carried) {
  if (carried && (carried.category() == std::system_category() ||
                  carried.category() == std::generic_category())) {
    return carried.value();
  }
  return errno != 0 ? errno : EIO;
}

// Runs io, the reads or writes of stream, under a RethrowingStream; io
// returns false when the stream failed. A failure throws std::system_error
// of what, with StreamCause's errno.
template <typename Io>
void RunOnStream(std::ios &stream, const std::string &what, Io &&io) {
  int cause = 0;
  try {
    const RethrowingStream rethrowing(stream);
    if (io()) {
      return;
    }
    cause = StreamCause({});
  } catch (const std::ios::failure &failure) {
    cause = StreamCause(failure.code());
  }
  FailWith(cause, what);
}

} // namespace stringtree::detail

#endif
