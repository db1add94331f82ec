// The Python objects' C++ halves: a tree or a mapped snapshot, the state
// that guards it (Busy), a count of its changes that its iterators check,
// and the key type its results default to. Read() and Change() are the one
// way to the library object: they wait while another thread uses it. An
// owner comes to a method only from an initialised object (Initialised.h).
#ifndef STRINGTREE_PYTHON_OWNERS_H
#define STRINGTREE_PYTHON_OWNERS_H

#include "Busy.h"
#include "Errors.h"
#include "Initialised.h"
#include "Keys.h"

#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <cstdint>

namespace stringtree::python {

struct TreeObject {
  using Source = CStringTree;
  static constexpr const char *kChanged =
      "the tree changed while it was being walked";

  const CStringTree &Read() {
    busy.WaitReadable();
    return tree;
  }
  // Every change makes the tree's iterators stale, so it counts one.
  CStringTree &Change() {
    busy.WaitWritable();
    ++changes;
    return tree;
  }

  CStringTree tree;
  Busy busy;
  uint64_t changes = 0;
  KeyKind keys = KeyKind::Str;
};

struct SnapshotObject {
  using Source = CStringTreeSnapshot;
  static constexpr const char *kChanged =
      "the snapshot was closed while it was being walked";

  const CStringTreeSnapshot &Read() {
    busy.WaitReadable();
    if (!open) {
      ThrowClosed();
    }
    return snapshot;
  }
  // Unmaps the file once no other thread reads it.
  void Close() {
    busy.WaitWritable();
    snapshot = CStringTreeSnapshot();
    open = false;
    ++changes;
  }

  CStringTreeSnapshot snapshot;
  bool open = false;
  Busy busy;
  uint64_t changes = 0;
  KeyKind keys = KeyKind::Str;
};

} // namespace stringtree::python

namespace pybind11::detail {

template <>
class type_caster<stringtree::python::TreeObject>
    : public stringtree::python::InitialisedCaster<
          stringtree::python::TreeObject> {};
template <>
class type_caster<stringtree::python::SnapshotObject>
    : public stringtree::python::InitialisedCaster<
          stringtree::python::SnapshotObject> {};

} // namespace pybind11::detail

#endif
