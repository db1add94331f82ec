// stringtree.Tree: a CStringTree that counts str or bytes keys.
#include "Bindings.h"
#include "Casters.h"
#include "Errors.h"
#include "Initialised.h"
#include "Lookups.h"
#include "Owners.h"
#include "Queries.h"

#include <pybind11/pybind11.h>

#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace stringtree::python {

namespace {

// A list or tuple this long is counted with the GIL released.
constexpr size_t kReleaseFrom = 4096;

// Reads a stream from bytes in memory, with no copy.
class MemoryBuffer : public std::streambuf {
public:
  explicit MemoryBuffer(std::string_view bytes) {
    char *begin = const_cast<char *>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// A loaded file may have been saved by the library with sorting off; the
// Python tree keeps its lists sorted so that its order and bounds hold.
std::unique_ptr<TreeObject> Adopt(CStringTree &&tree, KeyKind kind) {
  auto owner = std::make_unique<TreeObject>();
  owner->tree = std::move(tree);
  owner->tree.SetSorting(true);
  owner->keys = kind;
  return owner;
}

// Every item of a list or tuple read first, so that a bad one changes
// nothing, then counted in one pass with no Python call.
void UpdateFromSequence(TreeObject &owner, py::handle items) {
  const py::object held =
      PyList_Check(items.ptr())
          ? py::reinterpret_steal<py::object>(PyList_AsTuple(items.ptr()))
          : py::reinterpret_borrow<py::object>(items);
  if (!held) {
    throw py::error_already_set();
  }
  const auto size = static_cast<size_t>(PyTuple_GET_SIZE(held.ptr()));
  std::vector<std::string_view> keys(size);
  for (size_t i = 0; i < size; ++i) {
    Key key;
    if (!ReadKey(PyTuple_GET_ITEM(held.ptr(), static_cast<Py_ssize_t>(i)),
                 key)) {
      throw py::error_already_set();
    }
    keys[i] = key.text;
  }
  CStringTree &tree = owner.Change();
  auto countAll = [&] {
    for (const std::string_view key : keys) {
      tree.Add(key);
    }
  };
  if (size >= kReleaseFrom) {
    Busy::Write released(owner.busy);
    countAll();
  } else {
    countAll();
  }
}

// Another tree's keys with their counts, as Counter.update takes another
// Counter's: the other tree stays as it is, so a copy of it is merged (the
// same tree's too, which doubles every count). Both steps run with the GIL
// released.
void UpdateFromTree(TreeObject &owner, TreeObject &other) {
  std::optional<CStringTree> copy;
  {
    const CStringTree &source = other.Read();
    Busy::Read released(other.busy);
    copy.emplace(source);
  }
  CStringTree &tree = owner.Change();
  Busy::Write released(owner.busy);
  tree.Merge(std::move(*copy));
}

void Update(TreeObject &owner, py::handle items) {
  if (py::isinstance<TreeObject>(items)) {
    UpdateFromTree(owner, items.cast<TreeObject &>());
    return;
  }
  if (PyList_Check(items.ptr()) || PyTuple_Check(items.ptr())) {
    UpdateFromSequence(owner, items);
    return;
  }
  for (const py::handle item : py::iter(items)) {
    Key key;
    if (!ReadKey(item.ptr(), key)) {
      throw py::error_already_set();
    }
    owner.Change().Add(key.text);
  }
}

// An int from 0 to 2**32 - 1; ValueError for any other int (a negative one
// included, where Python's conversion says OverflowError), TypeError for
// what is not an int.
uint32_t ReadValue(py::handle number) {
  const unsigned long long value = PyLong_AsUnsignedLongLong(number.ptr());
  const bool outOfRange = PyErr_Occurred() != nullptr &&
                          PyErr_ExceptionMatches(PyExc_OverflowError);
  if (outOfRange) {
    PyErr_Clear();
  } else if (PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  if (outOfRange || value > std::numeric_limits<uint32_t>::max()) {
    throw py::value_error("a value is an int from 0 to 2**32 - 1");
  }
  return static_cast<uint32_t>(value);
}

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

std::unique_ptr<TreeObject> Copy(TreeObject &owner) {
  auto copy = std::make_unique<TreeObject>();
  copy->keys = owner.keys;
  const CStringTree &tree = owner.Read();
  Busy::Read released(owner.busy);
  copy->tree = tree;
  return copy;
}

py::tuple StateOf(TreeObject &owner) {
  const CStringTree &tree = owner.Read();
  std::ostringstream out;
  {
    Busy::Read released(owner.busy);
    tree.Save(out);
  }
  return py::make_tuple(py::bytes(out.str()), owner.keys == KeyKind::Bytes);
}

std::unique_ptr<TreeObject> FromState(const py::tuple &state) {
  if (state.size() != 2) {
    throw py::value_error("a Tree's state is (file bytes, bytes keys)");
  }
  const py::handle data = state[0];
  if (!PyBytes_Check(data.ptr()) || !PyBool_Check(state[1].ptr())) {
    throw py::type_error("a Tree's state is (file bytes, bytes keys), a "
                         "bytes and a bool");
  }
  const bool asBytes = state[1].ptr() == Py_True;
  MemoryBuffer buffer(
      std::string_view(PyBytes_AS_STRING(data.ptr()),
                       static_cast<size_t>(PyBytes_GET_SIZE(data.ptr()))));
  std::istream in(&buffer);
  CStringTree tree;
  {
    py::gil_scoped_release released;
    tree = CStringTree::Load(in);
  }
  return Adopt(std::move(tree), KindFromFlag(asBytes));
}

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
          [](TreeObject &o, const Key &key) {
            const int32_t count = o.Change().Remove(key.text);
            if (count == 0) {
              ThrowKeyError(key);
            }
            return count;
          },
          py::arg("key"),
          "Removes key and returns the count it had; KeyError when it is not "
          "stored.")
      .def(
          "__delitem__",
          [](TreeObject &o, const Key &key) {
            if (o.Change().Remove(key.text) == 0) {
              ThrowKeyError(key);
            }
          },
          py::arg("key"), "Removes key; KeyError when it is not stored.")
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
            CStringTree &tree = o.Change();
            Busy::Write released(o.busy);
            tree.Compact();
          },
          "Rebuilds the tree with each node's children side by side, with "
          "the GIL released: lookups after a bulk load get faster. The keys, "
          "counts and values stay; iterators go stale.")
      .def("update", &Update, py::arg("iterable"),
           "Counts every key of iterable once, as add does. A list or tuple "
           "is read whole first (a bad item raises and changes nothing) and "
           "counted in one call with the GIL released; another iterable is "
           "counted item by item. Another Tree adds its keys with their "
           "counts, as Counter.update does, and its values where both hold "
           "a key; it is left as it was (a copy of it is merged in, with "
           "the GIL released).")
      .def(
          "set_value",
          [](TreeObject &o, const Key &key, py::handle value) {
            const uint32_t number = ReadValue(value);
            o.busy.WaitWritable(); // a value changes no iterator
            if (!o.tree.SetValue(key.text, number)) {
              ThrowKeyError(key);
            }
          },
          py::arg("key"), py::arg("value"),
          "Keeps value (an int from 0 to 2**32 - 1) with key; KeyError when "
          "key is not stored. Iterators stay valid.");
}

void BindFiles(py::class_<TreeObject> &cls) {
  cls.def(
         "save",
         [](TreeObject &o, const Path &path) {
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
            return py::make_tuple(
                py::module_::import("stringtree").attr("_tree_from_state"),
                py::make_tuple(StateOf(o)));
          },
          "Pickles as the tree file's bytes (every protocol).");
}

} // namespace

void BindTree(py::module_ &m) {
  py::class_<TreeObject> cls(
      m, "Tree", py::is_final(),
      "A compressed trie that counts str or bytes keys and keeps a 32-bit "
      "value for each. Keys are ordered by their UTF-8 bytes in signed "
      "byte order (non-ASCII before ASCII). Tree(iterable) counts its "
      "keys (another Tree's with their counts, as update does); bytes=True "
      "makes the key type of results bytes by default.");
  cls.def(py::init([](py::object items, bool asBytes) {
            auto owner = std::make_unique<TreeObject>();
            owner->keys = KindFromFlag(asBytes);
            if (!items.is_none()) {
              Update(*owner, items);
            }
            return owner;
          }),
          py::arg("iterable") = py::none(), py::kw_only(),
          py::arg("bytes") = false,
          "A tree counting the keys of iterable (none without one).");
  RefuseSecondInit<TreeObject>(cls);
  BindChanges(cls);
  BindFiles(cls);
  BindQueries<TreeObject>(cls, "tree");
  BindLookups<TreeObject>(cls);
  cls.def(
         "memory", [](TreeObject &o) { return MemoryOf(o.Read().Memory()); },
         "The bytes the tree holds (total_bytes) and their parts, as a dict.")
      .def("copy", &Copy, "A deep copy: the same keys, counts and values.")
      .def("__copy__", &Copy, "A deep copy, as copy() makes.")
      .def(
          "__deepcopy__", [](TreeObject &o, py::handle) { return Copy(o); },
          py::arg("memo"), "A deep copy, as copy() makes.")
      .def(
          "__repr__",
          [](TreeObject &o) {
            return "<stringtree.Tree of " + std::to_string(o.Read().Size()) +
                   " keys>";
          },
          "Tells the number of keys.");
  m.def("_tree_from_state", &FromState, py::arg("state"),
        "A pickled Tree from its state: (tree file bytes, bytes keys).");
  cls.attr("__module__") = "stringtree";
  UseFastSlots<TreeObject>(cls);
  BindKeyIterator<TreeObject>(m, "TreeIterator");
}

} // namespace stringtree::python
