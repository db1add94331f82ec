// The parts of the module, each bound by a file of its own.
#ifndef STRINGTREE_PYTHON_BINDINGS_H
#define STRINGTREE_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

namespace stringtree::python {

void BindTree(pybind11::module_ &m);     // TreeBinding.cpp
void BindSnapshot(pybind11::module_ &m); // SnapshotBinding.cpp

} // namespace stringtree::python

#endif
