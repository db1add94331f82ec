// pybind11 argument types of the binding: a Key from str or bytes, and the
// ints read by hand.
#ifndef STRINGTREE_PYTHON_CASTERS_H
#define STRINGTREE_PYTHON_CASTERS_H

#include "Keys.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h> // std::optional arguments

#include <limits>

namespace pybind11::detail {

// Every wrong argument raises ReadKey's own error (TypeError, ValueError),
// which says more than pybind11's list of signatures.
template <> struct type_caster<stringtree::python::Key> {
  PYBIND11_TYPE_CASTER(stringtree::python::Key, const_name("str | bytes"));
  bool load(handle source, bool) {
    if (!stringtree::python::ReadKey(source.ptr(), value)) {
      throw error_already_set();
    }
    return true;
  }
};

} // namespace pybind11::detail

namespace stringtree::python {

// An int from Python, one past long long's range read as the nearest end
// of it; TypeError for what is not an int.
inline long long ReadClampedInt(pybind11::handle number) {
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (n == -1 && PyErr_Occurred() != nullptr) {
    throw pybind11::error_already_set();
  }
  if (overflow != 0) {
    return overflow > 0 ? std::numeric_limits<long long>::max()
                        : std::numeric_limits<long long>::min();
  }
  return n;
}

// KeyError(key), with the object the caller gave.
[[noreturn]] inline void ThrowKeyError(const Key &key) {
  PyErr_SetObject(PyExc_KeyError, key.object);
  throw pybind11::error_already_set();
}

} // namespace stringtree::python

#endif
