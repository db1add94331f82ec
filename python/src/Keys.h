// Keys between Python and the library: a str is taken as its UTF-8 bytes,
// a bytes object as itself, and results are made in the type asked for.
#ifndef STRINGTREE_PYTHON_KEYS_H
#define STRINGTREE_PYTHON_KEYS_H

#include <Python.h>

#include <string_view>

namespace stringtree::python {

// The type results are answered in.
enum class KeyKind { Str, Bytes };

// The key type of results a bytes= flag chooses.
inline KeyKind KindFromFlag(bool asBytes) {
  return asBytes ? KeyKind::Bytes : KeyKind::Str;
}

// A key read from a Python object: its bytes, valid while the object lives.
struct Key {
  std::string_view text;
  KeyKind kind = KeyKind::Str;
  PyObject *object = nullptr; // borrowed: what the caller gave
};

// Reads o as a key. False, with a Python error set, when o is neither str
// nor bytes (TypeError), is a str that has no UTF-8 form (lone surrogates:
// UnicodeEncodeError) or holds a NUL (ValueError). It runs no Python code.
bool ReadKey(PyObject *o, Key &key);

// A new str (strict UTF-8) or bytes object of text; null with a Python
// error set when it fails (a stored key that is not UTF-8 asked as str).
PyObject *MakeKey(std::string_view text, KeyKind kind);

// The kind results take: `asBytes` when it is True or False, else the
// given key's kind when there is one, else the owner's default. False, with
// a TypeError set, when asBytes is neither None nor a bool.
bool ResultKind(PyObject *asBytes, const Key *given, KeyKind fallback,
                KeyKind &kind);

// A separator of a segment prefix: a str or bytes of one ASCII byte.
bool ReadSeparator(PyObject *o, char &separator);

} // namespace stringtree::python

#endif
