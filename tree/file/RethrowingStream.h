// A stream error from its buffer reaches the caller as it was thrown (an
// out-of-memory stays std::bad_alloc), not as a failed stream: for the time
// of a read or a write, the stream rethrows what its buffer throws.
#ifndef STRINGTREE_TREE_FILE_RETHROWINGSTREAM_H
#define STRINGTREE_TREE_FILE_RETHROWINGSTREAM_H

#include <ios>

namespace stringtree::detail {

// Adds badbit to the stream's exception mask for its lifetime, and puts the
// caller's mask back after.
class RethrowingStream {
public:
  explicit RethrowingStream(std::ios &watched)
      : stream(watched), mask(watched.exceptions()) {
    stream.exceptions(mask | std::ios::badbit);
  }
  ~RethrowingStream() {
    try {
      stream.exceptions(mask);
    } catch (const std::ios::failure &) {
      // The caller's mask holds a state the stream is now in; the error
      // that made it is already on its way.
    }
  }
  RethrowingStream(const RethrowingStream &) = delete;
  RethrowingStream &operator=(const RethrowingStream &) = delete;

private:
  std::ios &stream;
  std::ios::iostate mask;
};

} // namespace stringtree::detail

#endif
