/*
 * Makes Python objects from walked entries and appends them to a list, one at a time or from the
 * buffers of CopiedEntries. On failure AppendEntry returns false with the Python error set, which
 * AppendTo rethrows in C++.
 */
#include "Walks.h"

namespace stringtree::python {

namespace {

PyObject *MakeEntry(std::string_view text, int32_t count, KeyKind kind,
                    Shape shape) {
  if (shape == Shape::Values) {
    return PyLong_FromLong(count);
  }
  PyObject *key = MakeKey(text, kind);
  if (shape == Shape::Keys || key == nullptr) {
    return key;
  }
  PyObject *number = PyLong_FromLong(count);
  if (number == nullptr) {
    Py_DECREF(key);
    return nullptr;
  }
  PyObject *pair = PyTuple_New(2);
  if (pair == nullptr) {
    Py_DECREF(key);
    Py_DECREF(number);
    return nullptr;
  }
  // PyTuple_SET_ITEM steals both references, so neither is released here.
  PyTuple_SET_ITEM(pair, 0, key);
  PyTuple_SET_ITEM(pair, 1, number);
  return pair;
}

} // namespace

bool AppendEntry(PyObject *list, std::string_view text, int32_t count,
                 KeyKind kind, Shape shape) {
  PyObject *entry = MakeEntry(text, count, kind, shape);
  if (entry == nullptr) {
    return false;
  }
  const int done = PyList_Append(list, entry);
  // PyList_Append takes its own reference, so this one goes even on failure.
  Py_DECREF(entry);
  return done == 0;
}

void CopiedEntries::AppendTo(PyObject *list, KeyKind kind, Shape shape) const {
  size_t from = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    // Texts lie end to end: "in" and "tree" give ends 2 and 6, so the second is bytes 2 to 5.
    const std::string_view text(bytes.data() + from, ends[i] - from);
    if (!AppendEntry(list, text, counts[i], kind, shape)) {
      throw pybind11::error_already_set();
    }
    from = ends[i];
  }
}

} // namespace stringtree::python
