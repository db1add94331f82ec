/*
 * Checks the numeric arguments of the lookups and converts them to unsigned types, throwing
 * ValueError for one out of range.
 */
#include "Lookups.h"

namespace stringtree::python {

size_t AnswerCount(const py::object &k, size_t every) {
  if (k.is_none()) {
    return every;
  }
  const long long n = k.cast<long long>();
  // Tested before the conversion, which would turn -1 into the largest size_t.
  if (n < 0) {
    throw py::value_error("a count of answers is never negative (got " +
                          std::to_string(n) + ")");
  }
  return static_cast<size_t>(n);
}

unsigned EditsAllowed(long long maxEdits) {
  if (maxEdits < 0 || maxEdits > 3) {
    throw py::value_error("max_edits is 0 to 3 (got " +
                          std::to_string(maxEdits) + ")");
  }
  return static_cast<unsigned>(maxEdits);
}

} // namespace stringtree::python
