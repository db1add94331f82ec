#include "Updates.h"

#include "Casters.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace stringtree::python {

namespace {

// Keys a chunk holds before it is counted; a full chunk is counted with
// the GIL released, a shorter one (the common short update) with it held.
constexpr size_t kChunk = 4096;

Key ReadOrThrow(PyObject *o) {
  Key key;
  if (!ReadKey(o, key)) {
    throw py::error_already_set();
  }
  return key;
}

// Keys read from Python with their weights, counted kChunk at a time. Each
// key's object is held until it is counted, so that its view stays valid
// with the GIL released whatever another thread does to the container it
// came from.
class Chunk {
public:
  explicit Chunk(TreeObject &tree) : owner(tree) {}

  // A weight of 0 changes no count, as Counter.update adds 0.
  void Push(const Key &key, int32_t weight) {
    if (weight == 0) {
      return;
    }
    held.push_back(py::reinterpret_borrow<py::object>(key.object));
    keys.push_back(key.text);
    weights.push_back(weight);
    if (keys.size() == kChunk) {
      Flush();
    }
  }

  // Counts what was pushed and empties the chunk, even when counting fails.
  void Flush() {
    if (keys.empty()) {
      return;
    }
    try {
      Count();
    } catch (...) {
      Clear();
      throw;
    }
    Clear();
  }

private:
  void Count() {
    CStringTree &tree = owner.Change();
    auto countAll = [&] {
      for (size_t i = 0; i < keys.size(); ++i) {
        tree.Tally(keys[i], weights[i]);
      }
    };
    if (keys.size() >= kChunk) {
      Busy::Write released(owner.busy);
      countAll();
    } else {
      countAll();
    }
  }
  void Clear() {
    keys.clear();
    weights.clear();
    held.clear();
  }

  TreeObject &owner;
  std::vector<py::object> held;
  std::vector<std::string_view> keys;
  std::vector<int32_t> weights;
};

// Runs read(chunk) and counts what it pushed. When read raises, what it
// pushed before is counted first: the items before a bad one stay counted,
// as Counter.update leaves them.
template <typename Read> void Counted(TreeObject &owner, Read &&read) {
  Chunk chunk(owner);
  try {
    read(chunk);
  } catch (...) {
    chunk.Flush();
    throw;
  }
  chunk.Flush();
}

// A list or tuple: every item read first, so that a bad one raises before
// anything changes, then counted a chunk at a time with no copy of the
// whole. Its size is read again at each item: another thread may change a
// list while a chunk is counted.
void UpdateFromSequence(TreeObject &owner, py::handle items) {
  PyObject *sequence = items.ptr();
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence); ++i) {
    ReadOrThrow(PySequence_Fast_GET_ITEM(sequence, i));
  }
  Counted(owner, [sequence](Chunk &chunk) {
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence); ++i) {
      chunk.Push(ReadOrThrow(PySequence_Fast_GET_ITEM(sequence, i)), 1);
    }
  });
}

void UpdateFromIterator(TreeObject &owner, py::handle items) {
  const py::iterator it = py::iter(items);
  Counted(owner, [&it](Chunk &chunk) {
    for (const py::handle item : it) {
      chunk.Push(ReadOrThrow(item.ptr()), 1);
    }
  });
}

// The (key, count) pairs of mapping.items(), as Counter.update reads them.
void UpdateFromMapping(TreeObject &owner, py::handle mapping) {
  const py::iterator pairs = py::iter(mapping.attr("items")());
  Counted(owner, [&pairs](Chunk &chunk) {
    for (const py::handle pair : pairs) {
      if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2) {
        throw py::type_error("a mapping's items() gives (key, count) pairs");
      }
      const Key key = ReadOrThrow(PyTuple_GET_ITEM(pair.ptr(), 0));
      chunk.Push(key, ReadCount(PyTuple_GET_ITEM(pair.ptr(), 1), key));
    }
  });
}

void MergeIn(TreeObject &owner, CStringTree &&copy) {
  CStringTree &tree = owner.Change();
  Busy::Write released(owner.busy);
  tree.Merge(std::move(copy));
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
  MergeIn(owner, std::move(*copy));
}

// A snapshot as the tree it holds: its entries copied into a tree, then
// merged, both with the GIL released (a mapped file is no Python mapping
// to read pair by pair).
void UpdateFromSnapshot(TreeObject &owner, SnapshotObject &other) {
  CStringTree copy;
  {
    const CStringTreeSnapshot &source = other.Read();
    Busy::Read released(other.busy);
    for (auto it = source.begin(); it != source.end(); ++it) {
      copy.Assign(it.Text(), it.Value()); // counted once
      if (it.Count() > 1) {
        copy.Tally(it.Text(), it.Count() - 1);
      }
    }
  }
  MergeIn(owner, std::move(copy));
}

} // namespace

int32_t ReadCount(py::handle number, const Key &key) {
  const long long n = ReadClampedInt(number);
  if (n < 0) {
    PyErr_Format(PyExc_ValueError,
                 "the count of %R is %R: a tree holds counts of 1 and up "
                 "(0 for none)",
                 key.object, number.ptr());
    throw py::error_already_set();
  }
  constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
  return n > kMost ? kMost : static_cast<int32_t>(n);
}

void Update(TreeObject &owner, py::handle items) {
  if (py::isinstance<TreeObject>(items)) {
    UpdateFromTree(owner, items.cast<TreeObject &>());
  } else if (py::isinstance<SnapshotObject>(items)) {
    UpdateFromSnapshot(owner, items.cast<SnapshotObject &>());
  } else if (PyList_Check(items.ptr()) || PyTuple_Check(items.ptr())) {
    UpdateFromSequence(owner, items);
  } else if (py::hasattr(items, "keys")) {
    UpdateFromMapping(owner, items);
  } else {
    UpdateFromIterator(owner, items);
  }
}

// Raising a count is one Tally of the difference; lowering it removes the
// key and counts it again, its value set back.
void SetCount(TreeObject &owner, const Key &key, int32_t count) {
  CStringTree &tree = owner.Change();
  const int32_t now = tree.Find(key.text);
  if (count > now) {
    tree.Tally(key.text, count - now);
    return;
  }
  if (count == now) {
    return;
  }
  const uint32_t value = tree.Value(key.text).value_or(0);
  tree.Remove(key.text);
  if (count > 0) {
    tree.Tally(key.text, count);
    tree.SetValue(key.text, value);
  }
}

} // namespace stringtree::python
