#include "Lookups.h"

#include <algorithm>

namespace stringtree::python {

namespace {

// k as a signed count: None is every one.
long long Requested(const py::object &k, size_t every) {
  return k.is_none() ? static_cast<long long>(every) : ReadClampedInt(k);
}

// More answers than there are keys gives every key.
size_t AtMost(long long n, size_t every) {
  return std::min(static_cast<size_t>(n), every);
}

} // namespace

size_t AnswerCount(const py::object &k, size_t every) {
  const long long n = Requested(k, every);
  if (n < 0) {
    throw py::value_error("a count of answers is never negative (got " +
                          py::repr(k).cast<std::string>() + ")");
  }
  return AtMost(n, every);
}

size_t RankCount(const py::object &n, size_t every) {
  const long long requested = Requested(n, every);
  return requested <= 0 ? 0 : AtMost(requested, every);
}

unsigned EditsAllowed(long long maxEdits) {
  if (maxEdits < 0 || maxEdits > 3) {
    throw py::value_error("max_edits is 0 to 3 (got " +
                          std::to_string(maxEdits) + ")");
  }
  return static_cast<unsigned>(maxEdits);
}

} // namespace stringtree::python
