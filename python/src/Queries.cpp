/*
 * Turns what a query found into its Python answer, with a failed conversion thrown as the Python
 * error already set.
 */
#include "Queries.h"

namespace stringtree::python {

py::object MakeKeyObject(std::string_view text, KeyKind kind) {
  PyObject *key = MakeKey(text, kind);
  if (key == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(key);
}

py::object PrefixAnswer(const Key &text, const stringtree::PrefixMatch &match) {
  if (match.count == 0) {
    return py::none();
  }
  // The prefix is cut from the query, not the stored key: length 10 of "/api/admin/7" gives
  // "/api/admin" in the query's spelling.
  return py::make_tuple(
      MakeKeyObject(text.text.substr(0, match.length), text.kind), match.count,
      match.value);
}

} // namespace stringtree::python
