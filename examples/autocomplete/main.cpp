// Autocomplete over a word list: reads whitespace-separated words, then
// prints the stored words that begin with each prefix given, in the tree's
// order (signed bytes: 0x80-0xFF first), with how often each occurred.
//
//   autocomplete WORDFILE PREFIX... [--limit N] [--ignore-case]
#include <tree/StringTree.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage(const char *problem) {
  if (problem != nullptr) {
    std::cerr << "autocomplete: " << problem << '\n';
  }
  std::cerr << "usage: autocomplete WORDFILE PREFIX... [--limit N] "
               "[--ignore-case]\n";
  return 2;
}

// A whole decimal number, nothing before or after it.
bool ParseLimit(const char *text, size_t &limit) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return false;
  }
  char *end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') {
    return false;
  }
  limit = static_cast<size_t>(value);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    return Usage(nullptr);
  }
  size_t limit = 10;
  bool caseSensitive = true;
  std::vector<const char *> prefixes;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--limit") == 0) {
      if (!ParseLimit(i + 1 < argc ? argv[++i] : nullptr, limit)) {
        return Usage("--limit needs a whole number");
      }
    } else if (std::strcmp(argv[i], "--ignore-case") == 0) {
      caseSensitive = false;
    } else {
      prefixes.push_back(argv[i]);
    }
  }
  if (prefixes.empty()) {
    return Usage("no prefix given");
  }
  std::ifstream words(argv[1]);
  if (!words) {
    std::cerr << "autocomplete: cannot read " << argv[1] << '\n';
    return 1;
  }

  CStringTree tree(true);
  for (std::string word; words >> word;) {
    tree.Add(word.c_str());
  }
  std::cout << tree.Size() << " distinct words\n";

  for (const char *prefix : prefixes) {
    std::cout << prefix << ":\n";
    if (limit == 0) {
      continue;
    }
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
