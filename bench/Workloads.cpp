#include "Workloads.h"

#include "randomstring/RandomString.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

std::vector<std::string> RandomStrings(size_t n) {
  std::srand(20261222);
  std::vector<std::string> strings;
  strings.reserve(n);
  char buffer[kMaxRandomLength + 1];
  for (size_t i = 0; i < n; ++i) {
    DrawRandomString(buffer);
    strings.emplace_back(buffer);
  }
  return strings;
}

std::vector<std::string> WordList() {
  std::ifstream in("/usr/share/dict/american-english");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    words.push_back(line);
  }
  return words;
}

std::vector<std::string> Shuffled(std::vector<std::string> strings) {
  std::mt19937 random(42);
  std::shuffle(strings.begin(), strings.end(), random);
  return strings;
}
