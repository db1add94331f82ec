/*
 * Turns walked entries into Python objects of the asked shape and appends them to a list, one at a
 * time or replayed from CopiedEntries, with the GIL held throughout.
 */
#include "Walks.h"

namespace stringtree::python {

namespace {

// (key, count) or (key, count, value), key a new reference it takes.
PyObject *MakeTuple(PyObject *key, const WalkedEntry &entry, bool withValue) {
  PyObject *tuple = PyTuple_New(withValue ? 3 : 2);
  if (tuple == nullptr) {
    // No tuple holds key yet, so it is released here.
    Py_DECREF(key);
    return nullptr;
  }
  PyTuple_SET_ITEM(tuple, 0, key);
  PyObject *count = PyLong_FromLong(entry.count);
  if (count == nullptr) {
    // The tuple owns key by now and releases it too; slots still unset are null, which its
    // deallocation accepts.
    Py_DECREF(tuple);
    return nullptr;
  }
  PyTuple_SET_ITEM(tuple, 1, count);
  if (withValue) {
    PyObject *value = PyLong_FromUnsignedLong(entry.value);
    if (value == nullptr) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, 2, value);
  }
  return tuple;
}

PyObject *MakeEntry(const WalkedEntry &entry, KeyKind kind, Shape shape) {
  if (shape == Shape::Values) {
    return PyLong_FromLong(entry.count);
  }
  PyObject *key = MakeKey(entry.text, kind);
  if (shape == Shape::Keys || key == nullptr) {
    return key;
  }
  return MakeTuple(key, entry, shape == Shape::ItemsWithValues);
}

} // namespace

bool AppendEntry(PyObject *list, const WalkedEntry &read, KeyKind kind,
                 Shape shape) {
  PyObject *entry = MakeEntry(read, kind, shape);
  if (entry == nullptr) {
    return false;
  }
  // PyList_Append takes its own reference, so ours is dropped whether or not it succeeded.
  const int done = PyList_Append(list, entry);
  Py_DECREF(entry);
  return done == 0;
}

void CopiedEntries::AppendTo(PyObject *list, KeyKind kind, Shape shape) const {
  size_t from = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    // Texts lie end to end: "ab", "", "c" give ends 2, 2, 3, so the second is read from 2 with
    // length 0.
    const WalkedEntry entry{
        std::string_view(bytes.data() + from, ends[i] - from), counts[i],
        values[i]};
    if (!AppendEntry(list, entry, kind, shape)) {
      throw pybind11::error_already_set();
    }
    from = ends[i];
  }
}

} // namespace stringtree::python
