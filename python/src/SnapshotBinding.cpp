// stringtree.Snapshot: a tree file mapped read-only and searched in place.
#include "Bindings.h"
#include "Casters.h"
#include "Errors.h"
#include "Lookups.h"
#include "Owners.h"
#include "Queries.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace py = pybind11;

namespace stringtree::python {

namespace {

std::unique_ptr<SnapshotObject> Open(const Path &path, bool asBytes) {
  // Held by a unique_ptr until it is returned, so an exception while opening frees it and Python
  // never sees a snapshot that maps nothing.
  auto owner = std::make_unique<SnapshotObject>();
  owner->snapshot = WithPath(path, [&] {
    // Ends with the lambda, so the GIL is held again before a result or an exception reaches
    // WithPath. No Busy guard is needed, as no other thread can know this owner yet.
    py::gil_scoped_release released;
    return CStringTreeSnapshot::Open(path.bytes.c_str());
  });
  // Set only once the mapping has succeeded; `closed` and __repr__ go by this flag.
  owner->open = true;
  owner->keys = KindFromFlag(asBytes);
  return owner;
}

} // namespace

void BindSnapshot(py::module_ &m) {
  // No constructor is bound, so Snapshot() raises TypeError and open is the way to get one.
  py::class_<SnapshotObject> cls(
      m, "Snapshot", py::is_final(),
      "A tree file mapped read-only: the tree's queries answered from the "
      "file in place, shared through the page cache by every process that "
      "maps it. Open with Snapshot.open(path); close() or a with block "
      "unmaps it, after which every call raises ValueError.");
  cls.def_static("open", &Open, py::arg("path"), py::kw_only(),
                 py::arg("bytes") = false,
                 "Maps the tree file at path, checking its header in "
                 "constant time: FormatError when it is not sound, OSError "
                 "when it cannot be opened. bytes=True makes the key type of "
                 "results bytes by default.")
      .def(
          "verify",
          [](SnapshotObject &o) {
            // Read() is called with the GIL held, so a closed snapshot raises ValueError before
            // the guard is taken. The guard then marks the owner as being read, which is what
            // close() in another thread waits for.
            const CStringTreeSnapshot &snapshot = o.Read();
            Busy::Read released(o.busy);
            snapshot.Verify();
          },
          "Checks every checksum and record of the file, with the GIL "
          "released; FormatError names the first fault. Even unverified, a "
          "damaged file never crashes a query: it gives a wrong answer or "
          "FormatError.")
      .def(
          "save",
          [](SnapshotObject &o, const Path &path) {
            const CStringTreeSnapshot &snapshot = o.Read();
            // The guard sits inside the lambda, so the GIL is back before an error leaves it for
            // WithPath.
            WithPath(path, [&] {
              Busy::Read released(o.busy);
              snapshot.Save(path.bytes.c_str());
            });
          },
          py::arg("path"),
          "Writes the mapped tree to path as a new tree file, verified first.")
      .def(
          "close", [](SnapshotObject &o) { o.Close(); },
          "Unmaps the file (waiting for other threads' reads); closing again "
          "does nothing.")
      .def_property_readonly(
          "closed", [](const SnapshotObject &o) { return !o.open; },
          "True once close() unmapped the file.")
      .def_property_readonly(
          "nbytes", [](SnapshotObject &o) { return o.Read().Bytes(); },
          "The size of the mapped file in bytes.")
      .def(
          "__enter__",
          [](py::object self) {
            self.cast<SnapshotObject &>(); // refuses one never initialised
            return self;
          },
          "The snapshot itself, for a with block that closes it.")
      .def(
          "__exit__",
          [](SnapshotObject &o, py::handle, py::handle, py::handle) {
            // Returns None, so an exception raised in the with block goes on to the caller. Since
            // closing twice does nothing, the block may call close() itself.
            o.Close();
          },
          py::arg("type"), py::arg("value"), py::arg("traceback"),
          "Closes the snapshot.");
  BindQueries<SnapshotObject>(cls, "snapshot");
  BindLookups<SnapshotObject>(cls);
  cls.def(
      "__repr__",
      [](const SnapshotObject &o) {
        // Looks at the fields without Read(), which would raise for a closed snapshot; this way a
        // closed one can still be printed. Size() is asked only while the file is mapped.
        return o.open ? "<stringtree.Snapshot of " +
                            std::to_string(o.snapshot.Size()) + " keys>"
                      : std::string("<stringtree.Snapshot, closed>");
      },
      "Tells the number of keys, or that it is closed.");
  // Makes the class appear as stringtree.Snapshot, whatever the name of the module that defines
  // it.
  cls.attr("__module__") = "stringtree";
  // Follows BindQueries, whose __contains__ and __getitem__ would otherwise take the slots back.
  UseFastSlots<SnapshotObject>(cls);
  BindKeyIterator<SnapshotObject>(m, "SnapshotIterator");
}

} // namespace stringtree::python
