/*
 * Turns the C++ exception in flight into a pending Python error, and reads file system paths from
 * Python arguments. One rethrowing function picks the Python class from the exception's type; the
 * two public raisers call it with or without a path, and the module's exception translator goes
 * through the one without. The binding step has to run before a format error is raised, because it
 * creates the class that such an error is built from.
 */
#include "Errors.h"

#include "tree/FormatError.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace py = pybind11;

namespace stringtree::python {

namespace {

// Set once by BindErrors, which keeps this reference for the life of the process; add_object takes
// another one for the module.
PyObject *formatErrorClass = nullptr; // stringtree.FormatError

void RaiseFormatError(const stringtree::FormatError &error, PyObject *path) {
  PyObject *exception =
      PyObject_CallFunction(formatErrorClass, "s", error.what());
  // Null means the failed call has already set a Python error, and that one is left to reach the
  // caller. The same holds for the return below.
  if (exception == nullptr) {
    return;
  }
  PyObject *offset = PyLong_FromUnsignedLongLong(error.Offset());
  if (offset == nullptr ||
      PyObject_SetAttrString(exception, "offset", offset) != 0 ||
      PyObject_SetAttrString(exception, "filename",
                             path != nullptr ? path : Py_None) != 0) {
    Py_XDECREF(offset);
    Py_DECREF(exception);
    return;
  }
  // Setting an attribute and PyErr_SetObject take references of their own, so the ones made here
  // are given back.
  Py_DECREF(offset);
  PyErr_SetObject(formatErrorClass, exception);
  Py_DECREF(exception);
}

// OSError(errno, strerror[, filename]): Python picks the subclass
// (FileNotFoundError, PermissionError, ...) from errno.
void RaiseSystemError(const std::system_error &error, PyObject *path) {
  const std::string message = error.code().message();
  PyObject *exception =
      path != nullptr
          ? PyObject_CallFunction(PyExc_OSError, "isO", error.code().value(),
                                  message.c_str(), path)
          : PyObject_CallFunction(PyExc_OSError, "is", error.code().value(),
                                  message.c_str());
  if (exception != nullptr) {
    // The class is read off the object because OSError's constructor may return a subclass: errno
    // 2 (ENOENT) gives a FileNotFoundError.
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(exception)),
                    exception);
    Py_DECREF(exception);
  }
}

void Raise(PyObject *path) noexcept {
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; with none in
    // flight, it would end the process. The order of the clauses matters: cast_error is itself a
    // builtin_exception that would set RuntimeError, and std::exception has to follow the classes
    // derived from it.
    throw;
  } catch (py::error_already_set &error) {
    error.restore();
  } catch (const py::cast_error &error) { // an argument of the wrong type
    PyErr_SetString(PyExc_TypeError, error.what());
  } catch (const py::builtin_exception &error) {
    error.set_error();
  } catch (const stringtree::FormatError &error) {
    RaiseFormatError(error, path);
  } catch (const std::system_error &error) {
    RaiseSystemError(error, path);
  } catch (const std::bad_alloc &) {
    PyErr_NoMemory();
  } catch (const std::invalid_argument &error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::length_error &error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::out_of_range &error) {
    PyErr_SetString(PyExc_IndexError, error.what());
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
}

} // namespace

void RaiseCurrent() noexcept { Raise(nullptr); }

void RaiseWithPath(const Path &path) noexcept { Raise(path.given.ptr()); }

void ThrowClosed() { throw py::value_error("the snapshot is closed"); }

void BindErrors(py::module_ &m) {
  formatErrorClass = PyErr_NewExceptionWithDoc(
      "stringtree.FormatError",
      "A file that is not a sound tree file: damaged, truncated, of another "
      "version, or not one at all. A ValueError; `offset` is the file offset "
      "where the fault was found, `filename` the file's path (None when "
      "unknown).",
      PyExc_ValueError, nullptr);
  if (formatErrorClass == nullptr) {
    throw py::error_already_set();
  }
  // Defaults on the class, so an instance that Python code makes itself has both attributes too.
  PyObject_SetAttrString(formatErrorClass, "offset", Py_None);
  PyObject_SetAttrString(formatErrorClass, "filename", Py_None);
  m.add_object("FormatError", py::handle(formatErrorClass));
  py::register_exception_translator([](std::exception_ptr thrown) {
    if (thrown) {
      try {
        std::rethrow_exception(thrown);
      } catch (...) {
        RaiseCurrent();
      }
    }
  });
}

} // namespace stringtree::python

namespace pybind11::detail {

bool type_caster<stringtree::python::Path>::load(handle source, bool) {
  object path = reinterpret_steal<object>(PyOS_FSPath(source.ptr()));
  if (!path) {
    throw error_already_set();
  }
  object encoded = path;
  // PyOS_FSPath gives only str or bytes, so after this step encoded is a bytes object, as the
  // unchecked PyBytes macros below require.
  if (PyUnicode_Check(path.ptr())) {
    encoded = reinterpret_steal<object>(PyUnicode_EncodeFSDefault(path.ptr()));
    if (!encoded) {
      throw error_already_set();
    }
  }
  const std::string_view bytes(
      PyBytes_AS_STRING(encoded.ptr()),
      static_cast<size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  // C file calls stop at the first NUL, so a path "a\0b" would name the file "a".
  if (bytes.find('\0') != std::string_view::npos) {
    throw value_error("a path with a NUL character");
  }
  value.bytes = std::string(bytes);
  // Keeps the object as given, before __fspath__ or encoding, so that an error's filename is what
  // the caller passed.
  value.given = reinterpret_borrow<object>(source);
  return true;
}

} // namespace pybind11::detail
