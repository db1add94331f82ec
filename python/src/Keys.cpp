/*
 * Converts keys and the bytes= flag between Python objects and the library's byte strings.
 * Failures set a Python error and are reported by the return value, not thrown, so the functions
 * also suit callers outside pybind11's wrappers.
 */
#include "Keys.h"

#include <cstring>

namespace stringtree::python {

bool ReadKey(PyObject *o, Key &key) {
  const char *data = nullptr;
  Py_ssize_t size = 0;
  if (PyUnicode_Check(o)) {
    // The UTF-8 form is cached inside the str object, so nothing is freed here and the view lives
    // as long as o.
    data = PyUnicode_AsUTF8AndSize(o, &size);
    if (data == nullptr) {
      return false;
    }
    key.kind = KeyKind::Str;
  } else if (PyBytes_Check(o)) {
    data = PyBytes_AS_STRING(o);
    size = PyBytes_GET_SIZE(o);
    key.kind = KeyKind::Bytes;
  } else {
    PyErr_Format(PyExc_TypeError, "a key is str or bytes, not %.200s",
                 Py_TYPE(o)->tp_name);
    return false;
  }
  if (size != 0 && std::memchr(data, '\0', static_cast<size_t>(size))) {
    PyErr_SetString(PyExc_ValueError,
                    "a key with a NUL character cannot be stored or found");
    return false;
  }
  key.text = std::string_view(data, static_cast<size_t>(size));
  key.object = o;
  return true;
}

PyObject *MakeKey(std::string_view text, KeyKind kind) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  return kind == KeyKind::Bytes
             ? PyBytes_FromStringAndSize(text.data(), size)
             : PyUnicode_DecodeUTF8(text.data(), size, nullptr);
}

bool ResultKind(PyObject *asBytes, const Key *given, KeyKind fallback,
                KeyKind &kind) {
  if (asBytes == nullptr || asBytes == Py_None) {
    kind = given != nullptr ? given->kind : fallback;
    return true;
  }
  // Only real bools pass: bytes=1 is a TypeError, not True.
  if (!PyBool_Check(asBytes)) {
    PyErr_SetString(PyExc_TypeError, "bytes= takes True, False or None");
    return false;
  }
  kind = asBytes == Py_True ? KeyKind::Bytes : KeyKind::Str;
  return true;
}

bool ReadSeparator(PyObject *o, char &separator) {
  Key key;
  if (!ReadKey(o, key)) {
    return false;
  }
  // The size counts bytes: "é" is two in UTF-8 and fails the first test, while b"\xe9" is one and
  // fails the second. The cast matters where char is signed, as 0xE9 would compare as negative.
  if (key.text.size() != 1 || static_cast<unsigned char>(key.text[0]) > 0x7F) {
    PyErr_SetString(PyExc_ValueError, "a separator is one ASCII character");
    return false;
  }
  separator = key.text[0];
  return true;
}

} // namespace stringtree::python
