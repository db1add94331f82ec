// Counting keys into a tree from Python: update() from a list or tuple, an
// iterator, a mapping of counts or another tree, and t[key] = count. What
// is read from Python is counted a chunk at a time, so an update of any
// length holds at most a chunk of references and key views beside the
// tree.
#ifndef STRINGTREE_PYTHON_UPDATES_H
#define STRINGTREE_PYTHON_UPDATES_H

#include "Keys.h"
#include "Owners.h"

#include <pybind11/pybind11.h>

#include <cstdint>

namespace stringtree::python {

// A count for key from Python: an int from 0 up, one past 2**31 - 1 read
// as 2**31 - 1 (where every count of a tree stops). ValueError for a
// negative one, TypeError for what is not an int.
int32_t ReadCount(pybind11::handle number, const Key &key);

// update(items) and Tree(items): another Tree or a Snapshot merged in, a
// list or tuple checked whole then counted, a mapping (anything with
// keys(), as dict.update takes it) adding its items() counts, any other
// iterable counted as it is read.
void Update(TreeObject &owner, pybind11::handle items);

// t[key] = count: 0 removes key, and a key that stays keeps its value.
void SetCount(TreeObject &owner, const Key &key, int32_t count);

} // namespace stringtree::python

#endif
