// CStringTree's own members that are more than a forward to its core:
// copies, moves, and the dumps to the console or a named file.
#include "tree/StringTree.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// The console as a file of its own: a duplicate of standard output, so that
// closing it leaves standard output open, and writes continue at the shared
// file position after everything written before, through std::cout (even
// when it is not synchronised with C's stdio) or through stdout.
FILE *OpenConsole() {
  std::cout.flush();
  std::fflush(stdout);
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0) {
    return nullptr;
  }
  FILE *console = fdopen(fd, "w");
  if (console == nullptr) {
    close(fd);
  }
  return console;
}

} // namespace

CStringTree::CStringTree(const CStringTree &other) : core(other.core.Sorted()) {
  core.CopyFrom(other.core);
}

CStringTree &CStringTree::operator=(const CStringTree &other) {
  if (this != &other) {
    CStringTree copy(other);
    swap(copy);
  }
  return *this;
}

int32_t CStringTree::Tally(std::string_view text, int32_t n) {
  if (n <= 0) {
    throw std::invalid_argument(
        "CStringTree::Tally: the count to add must be above 0, not " +
        std::to_string(n));
  }
  return core.Tally(text, n);
}

void CStringTree::Compact() {
  CStringTree compacted(*this);
  swap(compacted);
}

CStringTree &CStringTree::operator=(CStringTree &&other) noexcept {
  if (this != &other) {
    const bool otherMode = other.core.Sorted();
    core.swap(other.core);
    other.core.Purge();
    other.core.SetSorting(otherMode); // an empty tree: nothing to re-sort
  }
  return *this;
}

int CStringTree::DumpRaw() const { return core.DumpRawTo(OpenConsole()); }

int CStringTree::DumpRaw(const char *fileName) const {
  return core.DumpRawTo(fileName != nullptr ? std::fopen(fileName, "w")
                                            : nullptr);
}

void CStringTree::DumpTree() const { core.DumpTree(std::cout); }
