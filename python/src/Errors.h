// The library's errors as Python exceptions: stringtree.FormatError (a
// ValueError with the offset and, when known, the file name), OSError with
// the file name for a failed system call, and the standard ones for the rest.
#ifndef STRINGTREE_PYTHON_ERRORS_H
#define STRINGTREE_PYTHON_ERRORS_H

#include <pybind11/pybind11.h>

#include <string>

namespace stringtree::python {

// Makes stringtree.FormatError in module m and routes the library's
// exceptions out of every bound function through RaiseCurrent.
void BindErrors(pybind11::module_ &m);

// Inside a catch block: sets the Python error for the exception in flight.
// Used by the hand-made slots, which pybind11 does not wrap.
void RaiseCurrent() noexcept;

// A file system path as a Python caller gives it (str, bytes or os.PathLike):
// its bytes for the library and the object itself for error messages.
struct Path {
  std::string bytes;
  pybind11::object given;
};

// Inside a catch block: sets the Python error, naming path.
void RaiseWithPath(const Path &path) noexcept;

// Runs work(); a std::system_error or a stringtree::FormatError out of it
// comes out as OSError or FormatError naming path.
template <typename Work> auto WithPath(const Path &path, Work &&work) {
  try {
    return work();
  } catch (...) {
    RaiseWithPath(path);
    throw pybind11::error_already_set();
  }
}

// Raises ValueError("the snapshot is closed").
[[noreturn]] void ThrowClosed();

} // namespace stringtree::python

namespace pybind11::detail {

template <> struct type_caster<stringtree::python::Path> {
  PYBIND11_TYPE_CASTER(stringtree::python::Path,
                       const_name("str | bytes | os.PathLike[str]"));
  bool load(handle source, bool);
};

} // namespace pybind11::detail

#endif
