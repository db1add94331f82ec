// The extension module stringtree._stringtree, which the package
// stringtree re-exports.
#include "Bindings.h"
#include "Errors.h"

#include "tree/StringTreeVersion.h"

#include <pybind11/pybind11.h>

// The calls below run in this order on the one module object m during import; an exception from
// one of them makes the import fail.
PYBIND11_MODULE(_stringtree, m) {
  m.doc() = "Counting tries of str or bytes keys: Tree, and Snapshot, a "
            "tree file mapped read-only.";
  m.attr("__version__") = STRINGTREE_VERSION_STRING;
  stringtree::python::BindErrors(m);
  stringtree::python::BindTree(m);
  stringtree::python::BindSnapshot(m);
}
