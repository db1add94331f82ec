// Writes a text of N words drawn by a Zipf law (ZipfWords, Workloads.h), one
// a line, to standard output: the input of bench/merge-files.sh and
// bench/parallel-build.sh. With K, over K distinct random strings
// (RandomStrings) instead of the word list, for a text of more distinct
// words than the list holds.
//
//   zipftext N [K]
#include "Workloads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: zipftext N [K]\n");
    return 2;
  }
  const size_t n = std::strtoull(argv[1], nullptr, 10);
  const std::vector<std::string> words =
      argc == 3
          ? ZipfOf(Distinct(RandomStrings(std::strtoull(argv[2], nullptr, 10))),
                   n)
          : ZipfWords(n);
  if (words.empty()) {
    std::fprintf(stderr, "zipftext: no word list (/usr/share/dict/words)\n");
    return 1;
  }
  for (const std::string &word : words) {
    std::fwrite(word.data(), 1, word.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
