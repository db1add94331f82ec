// Writes a text of N words drawn by a Zipf law (ZipfWords, Workloads.h), one
// a line, to standard output: the input of bench/merge-files.sh.
//
//   zipftext N
#include "Workloads.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zipftext N\n");
    return 2;
  }
  const std::vector<std::string> words =
      ZipfWords(std::strtoull(argv[1], nullptr, 10));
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
