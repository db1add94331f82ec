// The read-only queries that Tree and Snapshot share, bound once for both
// owners, and the hand-made slots of the hot ones (`key in t`, `t[key]`),
// which skip pybind11's argument dispatch.
#ifndef STRINGTREE_PYTHON_QUERIES_H
#define STRINGTREE_PYTHON_QUERIES_H

#include "Casters.h"
#include "Errors.h"
#include "Initialised.h"
#include "Keys.h"
#include "Owners.h"
#include "Walks.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace stringtree::python {

namespace py = pybind11;

// The owner inside a Python object of its class; null with TypeError when
// the object was never initialised (Tree.__new__(Tree)).
template <typename Owner> Owner *Unwrap(PyObject *self) {
  Owner *owner = Initialised<Owner>(self);
  if (owner == nullptr) {
    // Only the Python error is set here, nothing is thrown: the slots below are called straight
    // from the interpreter and turn the null into their own failure value.
    PyErr_SetString(PyExc_TypeError, kNeverInitialised);
  }
  return owner;
}

// Answers `key in t` by the sq_contains protocol: 1 for stored, 0 for not, -1 with a Python error
// set. The comparison with 0 turns a count into that flag, so a key counted 3 times gives 1, not
// 3.
template <typename Owner> int ContainsSlot(PyObject *self, PyObject *key) {
  Key read;
  Owner *owner = Unwrap<Owner>(self);
  // The owner is tested first, so ReadKey is not run with the TypeError of Unwrap already pending.
  // ReadKey sets its own error when it refuses the key.
  if (owner == nullptr || !ReadKey(key, read)) {
    return -1;
  }
  // Read() can throw, as it does for a closed snapshot. The caller is C code of the interpreter,
  // which no C++ exception may cross, so whatever is thrown becomes a Python error and -1.
  try {
    return owner->Read().Find(read.text) != 0;
  } catch (...) {
    RaiseCurrent();
    return -1;
  }
}

// Answers `t[key]` by the mp_subscript protocol: a new reference, or null with a Python error set.
// It gives the same results as the bound __getitem__, without throwing to its caller.
template <typename Owner> PyObject *GetItemSlot(PyObject *self, PyObject *key) {
  Key read;
  Owner *owner = Unwrap<Owner>(self);
  if (owner == nullptr || !ReadKey(key, read)) {
    return nullptr;
  }
  try {
    const int32_t count = owner->Read().Find(read.text);
    if (count == 0) {
      // The caller's own object becomes the argument of the KeyError, so a bytes key is reported
      // as bytes and a str key as str.
      PyErr_SetObject(PyExc_KeyError, key);
      return nullptr;
    }
    return PyLong_FromLong(count);
  } catch (...) {
    RaiseCurrent();
    return nullptr;
  }
}

// get(key, default=None, /), as dict.get takes it.
template <typename Owner>
PyObject *GetMethod(PyObject *self, PyObject *const *arguments,
                    Py_ssize_t count) {
  // METH_FASTCALL passes a bare array and its length without self, and nothing else checks how
  // many arguments came. This has to precede the first use of arguments[0], which does not exist
  // for get().
  if (count < 1 || count > 2) {
    PyErr_SetString(PyExc_TypeError, "get takes a key and a default");
    return nullptr;
  }
  Key read;
  Owner *owner = Unwrap<Owner>(self);
  if (owner == nullptr || !ReadKey(arguments[0], read)) {
    return nullptr;
  }
  try {
    // No key is stored with a count of 0, so 0 can only mean a missing key; control then leaves
    // the try block and goes on to the default.
    const int32_t found = owner->Read().Find(read.text);
    if (found != 0) {
      return PyLong_FromLong(found);
    }
  } catch (...) {
    RaiseCurrent();
    return nullptr;
  }
  // get(k) arrives with count 1 and falls back to None; get(k, 5) arrives with count 2 and falls
  // back to arguments[1].
  PyObject *fallback = count == 2 ? arguments[1] : Py_None;
  // Arguments are borrowed, while the caller expects a reference of its own. Without this the
  // returned default, None included, would be released once too often.
  Py_INCREF(fallback);
  return fallback;
}

// Replaces the slots that pybind11 made from __contains__ and __getitem__
// (which stay for their docstrings) by the direct ones, and get by a
// method called with no argument parsing.
template <typename Owner> void UseFastSlots(py::handle cls) {
  // Run this after BindQueries. Defining __contains__ or __getitem__ on the class later would make
  // Python fill these slots again with its generic dispatchers and undo the assignments.
  auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
  type->tp_as_sequence->sq_contains = &ContainsSlot<Owner>;
  type->tp_as_mapping->mp_subscript = &GetItemSlot<Owner>;
  // Static because the descriptor keeps a pointer to this record, not a copy, so it must live as
  // long as the class. Each Owner gets its own, as the template is instantiated once for each. The
  // cast hides the real signature, which the METH_FASTCALL flag tells the interpreter; the two
  // must change together. The text before the "--" line is what Python shows as the signature.
  static PyMethodDef get = {
      "get",
      reinterpret_cast<PyCFunction>(
          reinterpret_cast<void (*)()>(GetMethod<Owner>)),
      METH_FASTCALL,
      "get($self, key, default=None, /)\n--\n\nThe count of key, or default "
      "when it is not stored."};
  // PyDescr_NewMethod returns a new reference, so it is stolen rather than borrowed; null means
  // that it failed with a Python error set.
  py::object method =
      py::reinterpret_steal<py::object>(PyDescr_NewMethod(type, &get));
  // Stores into the type's dict directly. The dict takes its own reference, and a nonzero result
  // is a failure with the error set.
  if (!method || PyDict_SetItemString(type->tp_dict, "get", method.ptr())) {
    throw py::error_already_set();
  }
  // Writing to tp_dict bypasses the attribute machinery, so Python must be told to drop its cached
  // lookups; otherwise an earlier lookup of `get` could go on being answered from the cache.
  PyType_Modified(type);
}

// The kind of a walk's results: bytes= if given, else the prefix's type,
// else the owner's default.
template <typename Owner>
KeyKind KindOf(const Owner &owner, const std::optional<Key> &prefix,
               py::handle asBytes) {
  // ResultKind fills this in only when it succeeds; on false a Python error is pending and is
  // passed on. A null pointer stands for no prefix, which differs from an empty one: an empty
  // prefix still has a type.
  KeyKind kind;
  if (!ResultKind(asBytes.ptr(), prefix ? &*prefix : nullptr, owner.keys,
                  kind)) {
    throw py::error_already_set();
  }
  return kind;
}

// The answer of lookup(source) for owner, worked out with the GIL released.
template <typename Owner, typename Lookup>
auto Released(Owner &owner, Lookup lookup) {
  // Read() comes before the GIL is let go, so an owner that refuses to be read throws while Python
  // may still be touched.
  const auto &source = owner.Read();
  typename Busy::Read released(owner.busy);
  // The result is built before `released` is destroyed, so lookup runs wholly without the GIL and
  // must neither use nor return Python objects. The auto return type drops references, so the
  // answer is a value of its own.
  return lookup(source);
}

// The sum of every count, as Counter.total gives it.
template <typename Source> uint64_t TotalOf(const Source &source) {
  // 64 bits wide because a single count may reach 2147483647: two such keys already sum to
  // 4294967294, past the range of int32_t.
  uint64_t sum = 0;
  // Every key begins with the empty prefix, so the walk covers the whole source, and returning
  // true keeps it going.
  source.ForEachWithPrefix(std::string_view(),
                           [&sum](const char *, size_t, int32_t count) {
                             sum += static_cast<uint64_t>(count);
                             return true;
                           });
  return sum;
}

// Makes the Python key, str or bytes as kind says, from the bytes of a stored one.
py::object MakeKeyObject(std::string_view text, KeyKind kind);
// The answer of longest_prefix: (prefix, count, value), or None.
py::object PrefixAnswer(const Key &text, const stringtree::PrefixMatch &match);

// Defines the shared queries on cls. Owner must offer Read(), busy and keys; what is the noun for
// the docstring of __len__, so "tree" gives "The number of distinct keys in the tree."
template <typename Owner, typename Class>
void BindQueries(Class &cls, const char *what) {
  using std::string;
  const string sizeDoc = string("The number of distinct keys in the ") + what;
  cls.def(
         "__len__", [](Owner &o) { return o.Read().Size(); },
         (sizeDoc + ".").c_str())
      .def(
          "__bool__", [](Owner &o) { return !o.Read().Empty(); },
          "True when it holds a key.")
      .def(
          "__contains__",
          [](Owner &o, const Key &key) { return o.Read().Find(key.text) != 0; },
          py::arg("key"), "True when key (str or bytes) is stored.")
      .def(
          "__getitem__",
          [](Owner &o, const Key &key) {
            const int32_t count = o.Read().Find(key.text);
            if (count == 0) {
              ThrowKeyError(key);
            }
            return count;
          },
          py::arg("key"),
          "The count of key: how many times it was added. KeyError when it "
          "is not stored.")
      .def(
          "find",
          [](Owner &o, const Key &key, bool caseSensitive) {
            return o.Read().Find(key.text, caseSensitive);
          },
          py::arg("key"), py::arg("case") = true,
          "The count of key, 0 when it is not stored. With case=False ASCII "
          "letters match either case, and the count is that of the first "
          "matching key in the tree's order ('Tree' before 'tree').")
      .def(
          "count_ignoring_case",
          [](Owner &o, const Key &key) {
            // With 'Tree' counted 2 times and 'tree' 3 times this gives 5, where find with
            // case=False gives 2, the count of the first match alone.
            return o.Read().CountIgnoringCase(key.text);
          },
          py::arg("key"),
          "The counts of every stored key equal to key when ASCII case is "
          "ignored, summed.")
      .def(
          "value",
          [](Owner &o, const Key &key) {
            const auto value = o.Read().Value(key.text);
            // An empty optional means that the key is not stored. A plain number could not tell
            // that apart from a stored key whose value is still 0.
            if (!value) {
              ThrowKeyError(key);
            }
            return *value;
          },
          py::arg("key"),
          "The 32-bit value kept with key (0 until one is set). KeyError "
          "when key is not stored.")
      .def(
          "total",
          [](Owner &o) {
            // The inner lambda captures nothing and sees only the source, so no Python object can
            // be touched while the GIL is released.
            return Released(o,
                            [](const auto &source) { return TotalOf(source); });
          },
          "The sum of the counts, as Counter.total gives it: 0 when empty. "
          "It walks every key, with the GIL released.")
      .def(
          "longest_prefix",
          [](Owner &o, const Key &text, bool caseSensitive,
             py::object separator) {
            const auto &source = o.Read();
            if (separator.is_none()) {
              return PrefixAnswer(
                  text, source.LongestPrefixOf(text.text, caseSensitive));
            }
            char byte = 0;
            // Checked before the case option, so a malformed separator raises its own error even
            // when case=False is given as well.
            if (!ReadSeparator(separator.ptr(), byte)) {
              throw py::error_already_set();
            }
            // The segment search below takes no case flag. The combination is refused rather than
            // answered as if case=False had not been given.
            if (!caseSensitive) {
              throw py::value_error(
                  "a segment prefix observes case: give case or separator");
            }
            // For the stored key '/api/admin', 10 bytes long, the byte at index 10 decides: it is
            // '/' in '/api/admin/7', so the key counts, and 'i' in '/api/administrator', so it
            // does not.
            return PrefixAnswer(text,
                                source.LongestSegmentPrefixOf(text.text, byte));
          },
          py::arg("text"), py::kw_only(), py::arg("case") = true,
          py::arg("separator") = py::none(),
          "The longest stored key that begins text, as (prefix, count, "
          "value), prefix being that beginning of text in text's type; None "
          "when no stored key begins it. With separator (one ASCII "
          "character, such as '/'), only a key that ends at a segment "
          "boundary counts: at text's end, before a separator in text, or "
          "itself ending in one, so '/api/admin' routes '/api/admin/7' but "
          "not '/api/administrator'. case=False matches ASCII letters of "
          "either case.")
      .def(
          "lower_bound",
          [](Owner &o, const Key &key, py::object asBytes) -> py::object {
            const auto &source = o.Read();
            // Signed order puts 'é', whose first byte 0xC3 is -61, before 'a', which is 97. With
            // 'é', 'a' and 'c' stored, the lower bound of 'b' is 'c'.
            const auto it = source.LowerBound(key.text);
            if (it == source.end()) {
              return py::none();
            }
            // key converts to a filled optional, so KindOf falls back on the type of key here and
            // never reaches the owner's default.
            return MakeKeyObject(it.Text(), KindOf(o, key, asBytes));
          },
          py::arg("key"), py::kw_only(), py::arg("bytes") = py::none(),
          "The first stored key not less than key in the tree's order "
          "(signed byte order of the UTF-8 bytes: bytes 0x80-0xFF before "
          "ASCII), or None. In key's type unless bytes= says.");
  // A printf format with one %s, which bindWalk fills with what the method lists. Any other
  // percent sign added to it must be doubled.
  const char *walkDoc =
      "In the tree's order, every stored key that begins with prefix (all "
      "of them without one), as a list: %s. Keys come as str, or bytes, as "
      "prefix is (the owner's default without one), unless bytes=True or "
      "False says. case=False matches the prefix's ASCII letters in either "
      "case. A long walk releases the GIL.";
  // Binds one list method. The four differ only in the shape passed to Collect, so their arguments
  // and the choice of key type cannot drift apart.
  auto bindWalk = [&](const char *name, Shape shape, const char *gives) {
    char buffer[1024];
    // pybind11 copies the docstring, so a local buffer is enough. A text too long for it would be
    // cut short, not written past the end.
    std::snprintf(buffer, sizeof buffer, walkDoc, gives);
    // shape is captured by value because the bound function lives on after bindWalk has returned.
    cls.def(
        name,
        [shape](Owner &o, std::optional<Key> prefix, bool caseSensitive,
                py::object asBytes) {
          // No prefix is walked as an empty text, which matches every key. KindOf still gets the
          // optional itself, so keys() answers in the owner's default type while keys(b"") answers
          // in bytes.
          const std::string_view text =
              prefix ? prefix->text : std::string_view();
          return Collect(o, text, caseSensitive, KindOf(o, prefix, asBytes),
                         shape);
        },
        py::arg("prefix") = py::none(), py::kw_only(), py::arg("case") = true,
        py::arg("bytes") = py::none(), string(buffer).c_str());
  };
  bindWalk("keys", Shape::Keys, "the keys");
  bindWalk("items", Shape::Items, "(key, count) pairs");
  bindWalk("values", Shape::Values,
           "their counts, as Counter.values() lists them (the 32-bit values "
           "are listed by items_with_values)");
  bindWalk("items_with_values", Shape::ItemsWithValues,
           "(key, count, value) triples, value being the 32-bit value kept "
           "with the key");
  cls.def(
      "__iter__",
      [](py::object self) {
        // self is taken as a Python object because KeyIterator is given both it and the owner
        // inside. The cast to a reference throws when there is no owner in it.
        Owner &o = self.cast<Owner &>();
        return KeyIterator<Owner>(self, o, o.keys);
      },
      "The keys in the tree's order, in the owner's key type. Changing the "
      "owner while iterating makes the iterator raise RuntimeError.");
}

template <typename Owner>
void BindKeyIterator(py::module_ &m, const char *name) {
  // Registers the iterator that __iter__ returns, under a name for each owner since each
  // instantiation is a separate C++ type. It has no constructor for Python. Until it is
  // registered, pybind11 cannot hand such an iterator to Python.
  py::class_<KeyIterator<Owner>>(m, name, py::is_final())
      .def(
          "__iter__",
          [](py::object self) {
            self.cast<KeyIterator<Owner> &>(); // refuses one never initialised
            return self;
          },
          "The iterator itself.")
      .def("__next__", &KeyIterator<Owner>::Next,
           "The next key; RuntimeError when the owner changed meanwhile.");
}

} // namespace stringtree::python

#endif
