// Lists and iterators over what a tree or a snapshot holds, in its order.
// A long walk lets go of the GIL: the first entries are made into Python
// objects directly, the rest copied out with the GIL released and made into
// objects after. A walk stops with RuntimeError when its owner changed
// under it (a finalizer run by the garbage collector can change it).
#ifndef STRINGTREE_PYTHON_WALKS_H
#define STRINGTREE_PYTHON_WALKS_H

#include "Keys.h"
#include "Owners.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stringtree::python {

// What a walk gives for each entry: the key, (key, count), the count, or
// (key, count, value).
enum class Shape { Keys, Items, Values, ItemsWithValues };

// One entry as a walk reads it.
struct WalkedEntry {
  std::string_view text;
  int32_t count;
  uint32_t value;
};

// Appends one entry's object to list; false with a Python error set.
bool AppendEntry(PyObject *list, const WalkedEntry &entry, KeyKind kind,
                 Shape shape);

// Entries copied out of a walk with the GIL released.
class CopiedEntries {
public:
  void Push(const WalkedEntry &entry) {
    bytes.append(entry.text);
    ends.push_back(bytes.size());
    counts.push_back(entry.count);
    values.push_back(entry.value);
  }
  // Appends them all to list; throws pybind11::error_already_set.
  void AppendTo(PyObject *list, KeyKind kind, Shape shape) const;

private:
  std::string bytes;
  std::vector<size_t> ends;
  std::vector<int32_t> counts;
  std::vector<uint32_t> values;
};

// Entries made with the GIL held before a walk lets go of it: short walks,
// the common case, never pay for releasing and taking it again.
constexpr size_t kEntriesBeforeRelease = 2048;

[[noreturn]] inline void ThrowChanged(const char *message) {
  PyErr_SetString(PyExc_RuntimeError, message);
  throw pybind11::error_already_set();
}

template <typename Iterator> WalkedEntry EntryAt(const Iterator &it) {
  return WalkedEntry{it.Text(), it.Count(), it.Value()};
}

// The entries of owner that begin with prefix, as a list.
template <typename Owner>
pybind11::list Collect(Owner &owner, std::string_view prefix,
                       bool caseSensitive, KeyKind kind, Shape shape) {
  const auto &source = owner.Read();
  const uint64_t stamp = owner.changes;
  const auto range = source.PrefixRange(prefix, caseSensitive);
  pybind11::list out(0);
  auto it = range.begin();
  const auto end = range.end();
  for (size_t made = 0; it != end && made < kEntriesBeforeRelease;
       ++it, ++made) {
    if (!AppendEntry(out.ptr(), EntryAt(it), kind, shape)) {
      throw pybind11::error_already_set();
    }
    if (owner.changes != stamp) {
      ThrowChanged(Owner::kChanged);
    }
  }
  if (it == end) {
    return out;
  }
  CopiedEntries rest;
  {
    typename Busy::Read released(owner.busy);
    for (; it != end; ++it) {
      rest.Push(EntryAt(it));
    }
  }
  rest.AppendTo(out.ptr(), kind, shape);
  return out;
}

// Python's iterator over the keys of a tree or a snapshot.
template <typename Owner> class KeyIterator {
public:
  KeyIterator(pybind11::object holder, Owner &owner, KeyKind keyKind)
      : keepAlive(std::move(holder)), of(&owner), kind(keyKind),
        stamp(owner.changes), at(owner.Read().begin()),
        end(owner.Read().end()) {}

  // The next key; StopIteration at the end, RuntimeError once the owner
  // changed (a stale library iterator is never touched).
  pybind11::object Next() {
    of->Read();
    if (of->changes != stamp) {
      ThrowChanged(Owner::kChanged);
    }
    if (at == end) {
      throw pybind11::stop_iteration();
    }
    PyObject *key = MakeKey(at.Text(), kind);
    if (key == nullptr) {
      throw pybind11::error_already_set();
    }
    ++at;
    return pybind11::reinterpret_steal<pybind11::object>(key);
  }

private:
  pybind11::object keepAlive; // the Python object that owns *of
  Owner *of;
  KeyKind kind;
  uint64_t stamp;
  typename Owner::Source::const_iterator at, end;
};

} // namespace stringtree::python

namespace pybind11::detail {

template <typename Owner>
class type_caster<stringtree::python::KeyIterator<Owner>>
    : public stringtree::python::InitialisedCaster<
          stringtree::python::KeyIterator<Owner>> {};

} // namespace pybind11::detail

#endif
