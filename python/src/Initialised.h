// Objects that were never initialised, and objects initialised twice.
// Tree.__new__(Tree), or a pickle that calls it alone, makes an object of a
// bound class that holds no C++ object: pybind11 would hand a method raw
// memory for it. Every argument of a bound class is read through
// InitialisedCaster, the hand-made slots ask Initialised, and both raise
// TypeError for such an object. pybind11 ignores a second __init__ without
// a word; InitOnce makes it raise TypeError.
#ifndef STRINGTREE_PYTHON_INITIALISED_H
#define STRINGTREE_PYTHON_INITIALISED_H

#include <pybind11/pybind11.h>

#include <string>

namespace stringtree::python {

constexpr const char *kNeverInitialised = "the object was never initialised";

// The C++ object inside self, an object of T's Python class; null when it
// was never initialised.
template <typename T> T *Initialised(PyObject *self) {
  auto *instance = reinterpret_cast<pybind11::detail::instance *>(self);
  const pybind11::detail::value_and_holder held =
      instance->get_value_and_holder();
  return held.holder_constructed() ? held.template value_ptr<T>() : nullptr;
}

// The caster of every bound class's arguments: an object of the class that
// was never initialised raises TypeError (pybind11's own caster would make
// room for a C++ object and give it, uninitialised, to the method).
template <typename T>
class InitialisedCaster : public pybind11::detail::type_caster_base<T> {
public:
  bool load(pybind11::handle source, bool convert) {
    if (Py_TYPE(source.ptr()) == this->typeinfo->type &&
        Initialised<T>(source.ptr()) == nullptr) {
      throw pybind11::type_error(kNeverInitialised);
    }
    return pybind11::detail::type_caster_base<T>::load(source, convert);
  }
};

// pybind11's __init__ of T's class, which InitOnce calls: a reference
// kept for the life of the process (a static object would let go of it
// after the interpreter is gone).
template <typename T> PyObject *&BoundInit() {
  static PyObject *bound = nullptr;
  return bound;
}

// __init__(self, *args, **kwargs): pybind11's, on an object not yet
// initialised; TypeError on one that is.
template <typename T>
PyObject *InitOnce(PyObject *self, PyObject *args, PyObject *kwargs) {
  if (Initialised<T>(self) != nullptr) {
    PyErr_SetString(PyExc_TypeError, "the object is initialised already");
    return nullptr;
  }
  const Py_ssize_t count = PyTuple_GET_SIZE(args);
  const pybind11::tuple all(count + 1);
  PyTuple_SET_ITEM(all.ptr(), 0, pybind11::handle(self).inc_ref().ptr());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyTuple_SET_ITEM(
        all.ptr(), i + 1,
        pybind11::handle(PyTuple_GET_ITEM(args, i)).inc_ref().ptr());
  }
  return PyObject_Call(BoundInit<T>(), all.ptr(), kwargs);
}

// Puts InitOnce in place of the __init__ that pybind11 bound on cls, with
// its docstring.
template <typename T> void RefuseSecondInit(pybind11::handle cls) {
  pybind11::object bound = cls.attr("__init__");
  static const std::string doc =
      pybind11::str(bound.attr("__doc__")).cast<std::string>();
  BoundInit<T>() = bound.release().ptr();
  static PyMethodDef init = {
      "__init__",
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(InitOnce<T>)),
      METH_VARARGS | METH_KEYWORDS, doc.c_str()};
  const auto method = pybind11::reinterpret_steal<pybind11::object>(
      PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(cls.ptr()), &init));
  if (!method) {
    throw pybind11::error_already_set();
  }
  cls.attr("__init__") = method;
}

} // namespace stringtree::python

#endif
