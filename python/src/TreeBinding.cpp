// stringtree.Tree: a CStringTree that counts str or bytes keys.
#include "Bindings.h"
#include "Casters.h"
#include "Errors.h"
#include "Initialised.h"
#include "Lookups.h"
#include "Owners.h"
#include "Queries.h"
#include "Updates.h"

#include <pybind11/pybind11.h>

#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace stringtree::python {

namespace {

// Reads a stream from bytes in memory, with no copy.
class MemoryBuffer : public std::streambuf {
public:
  // The bytes are borrowed and must outlive the buffer and any stream on it. setg wants a char
  // pointer, hence the const_cast; nothing is written through it, as the buffer has no put area.
  explicit MemoryBuffer(std::string_view bytes) {
    char *begin = const_cast<char *>(bytes.data());
    // The whole text is the get area from the start. Once it is used up, the inherited underflow
    // reports the end of the file, so no override is needed.
    setg(begin, begin, begin + bytes.size());
  }
};

// A loaded file may have been saved by the library with sorting off; the
// Python tree keeps its lists sorted so that its order and bounds hold.
std::unique_ptr<TreeObject> Adopt(CStringTree &&tree, KeyKind kind) {
  auto owner = std::make_unique<TreeObject>();
  owner->tree = std::move(tree);
  // SameEntries depends on this: it compares two trees position by position, so equal entries
  // listed in different orders would come out as unequal.
  owner->tree.SetSorting(true);
  owner->keys = kind;
  return owner;
}

// An int from 0 to 2**32 - 1; ValueError for any other int (a negative one
// included, where Python's conversion says OverflowError), TypeError for
// what is not an int.
uint32_t ReadValue(py::handle number) {
  // On failure this returns the largest unsigned long long, so the error indicator, not the value,
  // tells whether the conversion worked.
  const unsigned long long value = PyLong_AsUnsignedLongLong(number.ptr());
  // Overflow covers both ends: -1 and 2**64 each raise OverflowError here, while 2**32 converts
  // without error and is caught by the comparison with the maximum below.
  const bool outOfRange = PyErr_Occurred() != nullptr &&
                          PyErr_ExceptionMatches(PyExc_OverflowError);
  if (outOfRange) {
    // The OverflowError is dropped because a ValueError takes its place; two errors must not be
    // pending at once.
    PyErr_Clear();
  } else if (PyErr_Occurred() != nullptr) {
    // What is left is chiefly the TypeError for something that is not an int, passed on as Python
    // raised it.
    throw py::error_already_set();
  }
  if (outOfRange || value > std::numeric_limits<uint32_t>::max()) {
    throw py::value_error("a value is an int from 0 to 2**32 - 1");
  }
  return static_cast<uint32_t>(value);
}

// Copies the figures into a dict whose keys are what Python callers of memory() see, so renaming
// one changes the interface.
py::dict MemoryOf(const CStringTree::MemoryUse &use) {
  py::dict out;
  out["total_bytes"] = use.totalBytes;
  out["blocks"] = use.blocks;
  out["nodes_in_use"] = use.nodesInUse;
  out["nodes_free"] = use.nodesFree;
  out["label_bytes"] = use.labelBytes;
  out["index_bytes"] = use.indexBytes;
  out["mapped_bytes"] = use.mappedBytes;
  return out;
}

// Makes the new owner with the same default key type and copies the tree with the GIL released.
// Only the source needs a guard, since the copy is unknown to other threads until it is returned.
std::unique_ptr<TreeObject> Copy(TreeObject &owner) {
  auto copy = std::make_unique<TreeObject>();
  copy->keys = owner.keys;
  // Taken before the guard, while the GIL is still held, as Read() may throw.
  const CStringTree &tree = owner.Read();
  Busy::Read released(owner.busy);
  copy->tree = tree;
  return copy;
}

// Gives the pair that FromState takes back: the tree file's bytes, and whether bytes is the
// default key type. The file format has no place in this code for the key type, so it travels
// beside it.
py::tuple StateOf(TreeObject &owner) {
  const CStringTree &tree = owner.Read();
  std::ostringstream out;
  {
    // The inner block ends the guard before the tuple is built, because making Python objects
    // needs the GIL.
    Busy::Read released(owner.busy);
    tree.Save(out);
  }
  return py::make_tuple(py::bytes(out.str()), owner.keys == KeyKind::Bytes);
}

// Rebuilds a tree from the pair that StateOf made. The state comes from Python and may be
// anything, so its size and both types are checked before they are used.
std::unique_ptr<TreeObject> FromState(const py::tuple &state) {
  if (state.size() != 2) {
    throw py::value_error("a Tree's state is (file bytes, bytes keys)");
  }
  const py::handle data = state[0];
  // The PyBytes macros below check nothing, and the comparison with Py_True is a full answer only
  // for a real bool, so both types must be settled here.
  if (!PyBytes_Check(data.ptr()) || !PyBool_Check(state[1].ptr())) {
    throw py::type_error("a Tree's state is (file bytes, bytes keys), a "
                         "bytes and a bool");
  }
  const bool asBytes = state[1].ptr() == Py_True;
  // Points into the bytes object itself. The state tuple keeps that object alive during the whole
  // call, and bytes never change, so it can be read with the GIL released.
  MemoryBuffer buffer(
      std::string_view(PyBytes_AS_STRING(data.ptr()),
                       static_cast<size_t>(PyBytes_GET_SIZE(data.ptr()))));
  std::istream in(&buffer);
  // Declared outside the block so that it outlasts the GIL release; Adopt then runs with the GIL
  // held again.
  CStringTree tree;
  {
    py::gil_scoped_release released;
    tree = CStringTree::Load(in);
  }
  return Adopt(std::move(tree), KindFromFlag(asBytes));
}

// remove(key), pop(key) and del t[key]: the count key had, KeyError when it
// is not stored (where the library answers 0).
int32_t RemoveOrThrow(TreeObject &owner, const Key &key) {
  // The library's 0 is unambiguous, as no stored key has a count of 0.
  const int32_t count = owner.Change().Remove(key.text);
  if (count == 0) {
    ThrowKeyError(key);
  }
  return count;
}

// Whether two trees hold the same keys with the same counts and values.
// Python's trees are sorted, so equal ones list the same entries in the
// same order: one walk of both, with the GIL released, compares them.
bool SameEntries(TreeObject &a, TreeObject &b) {
  // A tree equals itself without a walk, and the guard below is never asked to hold the same owner
  // twice.
  if (&a == &b) {
    return true;
  }
  const CStringTree &x = a.Read();
  const CStringTree &y = b.Read();
  // One guard holds both trees for the whole comparison, so neither can be changed by another
  // thread halfway through. Both Read() calls come before it, with the GIL held.
  Busy::Read released(a.busy, b.busy);
  // Besides being a quick answer, this protects the loop, which tests only the end of x: with
  // equal sizes, the iterator of y cannot run past its own end.
  if (x.Size() != y.Size()) {
    return false;
  }
  auto other = y.begin();
  for (auto it = x.begin(); it != x.end(); ++it, ++other) {
    // Entries are compared as bytes, counts and values. The default key type is left out, so a str
    // tree and a bytes tree with the same entries are equal.
    if (it.Text() != other.Text() || it.Count() != other.Count() ||
        it.Value() != other.Value()) {
      return false;
    }
  }
  return true;
}

// Binds the methods that change a tree. Those that alter its keys or counts go through Change(),
// while set_value does not, as it leaves iterators valid.
void BindChanges(py::class_<TreeObject> &cls) {
  cls.def(
         "add",
         [](TreeObject &o, const Key &key) { return o.Change().Add(key.text); },
         py::arg("key"),
         "Counts key (str or bytes) once more; True when it was new. A count "
         "stops at 2**31 - 1.")
      .def(
          "tally",
          [](TreeObject &o, const Key &key) {
            return o.Change().Tally(key.text);
          },
          py::arg("key"),
          "Counts key once more and returns its count after, in one walk.")
      .def(
          "remove",
          [](TreeObject &o, const Key &key) { return RemoveOrThrow(o, key); },
          py::arg("key"),
          "Removes key and returns the count it had; KeyError when it is not "
          "stored.")
      .def(
          "pop",
          [](TreeObject &o, const Key &key) { return RemoveOrThrow(o, key); },
          py::arg("key"),
          "Removes key and returns its count, as Counter.pop does; KeyError "
          "when it is not stored.")
      .def(
          "pop",
          [](TreeObject &o, const Key &key, py::object fallback) {
            // This second overload of pop is chosen when two arguments are given, so pop(key,
            // None) returns None for a missing key where pop(key) raises KeyError. The default may
            // be any object and is returned as it is.
            const int32_t count = o.Change().Remove(key.text);
            return count != 0 ? py::int_(count) : fallback;
          },
          py::arg("key"), py::arg("default"),
          "Removes key and returns its count; default when it is not "
          "stored.")
      .def(
          "__delitem__",
          [](TreeObject &o, const Key &key) { RemoveOrThrow(o, key); },
          py::arg("key"), "Removes key; KeyError when it is not stored.")
      .def(
          "__setitem__",
          [](TreeObject &o, const Key &key, py::handle count) {
            // The count comes as a bare handle so that ReadCount, not pybind11's conversion,
            // decides on large ints: 2**31 becomes 2147483647 instead of being refused. It is read
            // before SetCount touches the tree, so a bad count changes nothing.
            SetCount(o, key, ReadCount(count, key));
          },
          py::arg("key"), py::arg("count"),
          "t[key] = count sets key's count (an int): 0 removes key, as a "
          "tree holds no count of 0 (Counter keeps one); a negative count is "
          "ValueError; one past 2**31 - 1 stops there. A key that stays "
          "keeps its value.")
      .def(
          "remove_prefix",
          [](TreeObject &o, const Key &prefix) {
            return o.Change().RemovePrefix(prefix.text);
          },
          py::arg("prefix"),
          "Removes every key that begins with prefix (all for an empty one); "
          "returns how many went.")
      .def(
          "clear", [](TreeObject &o) { o.Change().Purge(); },
          "Removes every key and gives the memory back.")
      .def(
          "compact",
          [](TreeObject &o) {
            // Change() comes first, with the GIL held; the write guard then keeps other threads
            // off the tree while it is rebuilt without the GIL.
            CStringTree &tree = o.Change();
            Busy::Write released(o.busy);
            tree.Compact();
          },
          "Rebuilds the tree with each node's children side by side, with "
          "the GIL released: lookups after a bulk load get faster. The keys, "
          "counts and values stay; iterators go stale.")
      .def("update", &Update, py::arg("iterable"),
           "Counts keys in, as Counter.update does. Another Tree, or a "
           "Snapshot, adds its keys with their counts, and its values where "
           "both hold a key; it is left as it was (a copy of it is merged "
           "in, with the GIL released). A mapping (anything with keys(), as "
           "dict.update "
           "takes it) adds each key's count from its items(): a count of 0 "
           "changes nothing, a negative one is ValueError. Any other "
           "iterable counts each of its keys once. A list or tuple is read "
           "whole first, so that a bad item raises and changes nothing; a "
           "mapping or another iterable is counted as it is read, so that a "
           "bad item or an error of the iterable raises with the items "
           "before it counted, as Counter.update leaves them. Keys are "
           "counted a few thousand at a time, each full chunk with the GIL "
           "released, and no copy of the whole is made.")
      .def(
          "set_value",
          [](TreeObject &o, const Key &key, py::handle value) {
            // Taken as a handle so that ReadValue chooses the exception. It is read before the
            // wait, so a bad value raises at once.
            const uint32_t number = ReadValue(value);
            o.busy.WaitWritable(); // a value changes no iterator
            // False means that the key is not stored: setting a value never adds a key. The GIL
            // stays held from the wait to this call, so no other Python thread can start a read in
            // between.
            if (!o.tree.SetValue(key.text, number)) {
              ThrowKeyError(key);
            }
          },
          py::arg("key"), py::arg("value"),
          "Keeps value (an int from 0 to 2**32 - 1) with key; KeyError when "
          "key is not stored. Iterators stay valid.");
}

// Binds saving, loading and pickling. File work runs with the GIL released; Python objects are
// made only once it is held again.
void BindFiles(py::class_<TreeObject> &cls) {
  cls.def(
         "save",
         [](TreeObject &o, const Path &path) {
           // Resolved outside the lambda, so an error from Read() is raised as it is and not
           // handled by WithPath as a failure of the file.
           const CStringTree &tree = o.Read();
           WithPath(path, [&] {
             Busy::Read released(o.busy);
             tree.Save(path.bytes.c_str());
           });
         },
         py::arg("path"),
         "Writes the tree file at path (a new file flushed and renamed over "
         "it, so a crash leaves the old one whole), with the GIL released. "
         "OSError names the path on failure.")
      .def_static(
          "load",
          [](const Path &path, bool asBytes) {
            CStringTree tree = WithPath(path, [&] {
              // Releasing the GIL alone is enough: the tree being loaded is local, so there is no
              // owner to guard.
              py::gil_scoped_release released;
              return CStringTree::Load(path.bytes.c_str());
            });
            return Adopt(std::move(tree), KindFromFlag(asBytes));
          },
          py::arg("path"), py::kw_only(), py::arg("bytes") = false,
          "Reads a tree file, every byte checked, with the GIL released: "
          "FormatError when it is not a sound tree file, OSError when it "
          "cannot be read.")
      .def(
          "__reduce__",
          [](TreeObject &o) {
            // Pickle calls the function with the second tuple as its arguments. The state is
            // wrapped in a tuple of one, so _tree_from_state gets the pair as a single argument,
            // not as two.
            return py::make_tuple(
                py::module_::import("stringtree").attr("_tree_from_state"),
                py::make_tuple(StateOf(o)));
          },
          "Pickles as the tree file's bytes (every protocol).");
}

} // namespace

// Defines the class and its methods, then the fast slots, then the iterator type. UseFastSlots
// must stay after BindQueries, or the generic slots would replace the direct ones.
void BindTree(py::module_ &m) {
  py::class_<TreeObject> cls(
      m, "Tree", py::is_final(),
      "A compressed trie that counts str or bytes keys and keeps a 32-bit "
      "value for each, used as a collections.Counter is. Keys are ordered "
      "by their UTF-8 bytes in signed byte order (non-ASCII before ASCII). "
      "Tree(iterable) counts its keys as update does (a mapping's or "
      "another Tree's with their counts); bytes=True makes the key type of "
      "results bytes by default.");
  cls.def(py::init([](py::object items, bool asBytes) {
            // Held by a unique_ptr until the items are counted, so if Update raises, the partly
            // filled tree is freed and the constructor fails as a whole.
            auto owner = std::make_unique<TreeObject>();
            owner->keys = KindFromFlag(asBytes);
            // None stands for no iterable and gives an empty tree; Update would try to iterate
            // over it and raise TypeError.
            if (!items.is_none()) {
              Update(*owner, items);
            }
            return owner;
          }),
          py::arg("iterable") = py::none(), py::kw_only(),
          py::arg("bytes") = false,
          "A tree counting the keys of iterable as update does (none without "
          "one).");
  RefuseSecondInit<TreeObject>(cls);
  BindChanges(cls);
  BindFiles(cls);
  BindQueries<TreeObject>(cls, "tree");
  BindLookups<TreeObject>(cls);
  cls.def(
         "memory", [](TreeObject &o) { return MemoryOf(o.Read().Memory()); },
         "The bytes the tree holds (total_bytes) and their parts, as a dict.")
      .def(
          "__eq__",
          [](TreeObject &o, py::handle other) -> py::object {
            if (!py::isinstance<TreeObject>(other)) {
              // NotImplemented lets Python ask the other operand and then fall back on identity,
              // so t == 5 is False rather than an error. The object belongs to the interpreter, so
              // a reference is added for the caller.
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            }
            // Python derives != from this method. Defining __eq__ without __hash__ makes pybind11
            // set __hash__ to None, which is why a tree cannot be a dict key or a set member.
            return py::bool_(SameEntries(o, other.cast<TreeObject &>()));
          },
          py::arg("other"),
          "True when other is a Tree with the same keys, counts and values "
          "(whichever key type each answers in by default); NotImplemented "
          "for what is not a Tree. A tree, as a Counter, is not hashable.")
      .def("copy", &Copy, "A deep copy: the same keys, counts and values.")
      .def("__copy__", &Copy, "A deep copy, as copy() makes.")
      .def(
          "__deepcopy__", [](TreeObject &o, py::handle) { return Copy(o); },
          py::arg("memo"), "A deep copy, as copy() makes.")
      .def(
          "__repr__",
          [](TreeObject &o) {
            // Counts distinct keys, not the total: a tree that counted 'a' three times shows 1
            // keys.
            return "<stringtree.Tree of " + std::to_string(o.Read().Size()) +
                   " keys>";
          },
          "Tells the number of keys.");
  // A function of the module because pickle records it by name. Pickles already written look it up
  // as stringtree._tree_from_state, so both the name and the shape of the state must stay.
  m.def("_tree_from_state", &FromState, py::arg("state"),
        "A pickled Tree from its state: (tree file bytes, bytes keys).");
  // Gives the class the public module name, under which repr and pickle refer to it.
  cls.attr("__module__") = "stringtree";
  UseFastSlots<TreeObject>(cls);
  BindKeyIterator<TreeObject>(m, "TreeIterator");
}

} // namespace stringtree::python
