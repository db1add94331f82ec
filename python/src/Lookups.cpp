#include "Lookups.h"

namespace stringtree::python {

size_t AnswerCount(const py::object &k, size_t every) {
  if (k.is_none()) {
    return every;
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(k.ptr(), &overflow);
  if (n == -1 && PyErr_Occurred() != nullptr) {
    throw py::error_already_set(); // TypeError: not an int
  }
  if (overflow > 0) {
    return every; // more than there can be
  }
  if (n < 0 || overflow < 0) {
    throw py::value_error("a count of answers is never negative (got " +
                          py::repr(k).cast<std::string>() + ")");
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
