// Writes through an unsynchronised std::cout and through stdout, then the
// raw dump, then std::cout again: the lines must come out in that order.
#include "tree/StringTree.h"

#include <cstdio>
#include <iostream>

int main() {
  std::ios::sync_with_stdio(false);
  CStringTree tree(true);
  tree.Add("b");
  tree.Add("a");
  std::cout << "before\n";
  std::printf("before, stdio\n");
  const int result = tree.DumpRaw();
  std::cout << "after\n";
  return result;
}
