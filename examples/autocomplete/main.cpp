// Autocomplete over a word list: reads whitespace-separated words, then
// prints the stored words that begin with each prefix given, in byte order,
// with how often each occurred.
//
//   autocomplete WORDFILE PREFIX... [--limit N] [--ignore-case]
#include <tree/StringTree.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: autocomplete WORDFILE PREFIX... [--limit N] "
                 "[--ignore-case]\n";
    return 2;
  }
  std::ifstream words(argv[1]);
  if (!words) {
    std::cerr << "autocomplete: cannot read " << argv[1] << '\n';
    return 1;
  }

  size_t limit = 10;
  bool caseSensitive = true;
  std::vector<const char *> prefixes;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      limit = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--ignore-case") == 0) {
      caseSensitive = false;
    } else {
      prefixes.push_back(argv[i]);
    }
  }

  CStringTree tree(true);
  for (std::string word; words >> word;) {
    tree.Add(word.c_str());
  }
  std::cout << tree.Size() << " distinct words\n";

  for (const char *prefix : prefixes) {
    std::cout << prefix << ":\n";
    size_t shown = 0;
    tree.ForEachWithPrefix(
        prefix,
        [&](const char *text, size_t, int32_t count) {
          std::cout << "  " << text << " (" << count << ")\n";
          return ++shown < limit;
        },
        caseSensitive);
  }
  return 0;
}
