#include "Workloads.h"

#include "randomstring/RandomString.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <unordered_set>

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

std::vector<std::string> Distinct(const std::vector<std::string> &strings) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> distinct;
  for (const std::string &text : strings) {
    if (seen.insert(text).second) {
      distinct.push_back(text);
    }
  }
  return distinct;
}

std::vector<std::string> MissesOf(const std::vector<std::string> &queries,
                                  const std::vector<std::string> &stored) {
  const std::unordered_set<std::string_view> set(stored.begin(), stored.end());
  std::mt19937 random(7);
  std::vector<std::string> misses;
  for (std::string text : queries) {
    const size_t at = random() % (text.size() + 1);
    if (at == text.size()) {
      text += '#';
    } else {
      text[at] = text[at] == '#' ? '$' : '#';
    }
    while (set.count(text) != 0) {
      text += '#';
    }
    misses.push_back(std::move(text));
  }
  return misses;
}

std::vector<std::string> ExtendedBy(const std::vector<std::string> &queries,
                                    const std::vector<std::string> &stored) {
  std::mt19937 random(11);
  std::vector<std::string> extended;
  for (const std::string &text : queries) {
    const std::string &other = stored[random() % stored.size()];
    extended.push_back(text + other.substr(0, 1 + random() % 8));
  }
  return extended;
}

std::vector<std::string> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> strings(n);
  for (std::string &text : strings) {
    text.resize(1 + random() % 24);
    for (char &c : text) {
      c = static_cast<char>(1 + random() % 255);
    }
  }
  return strings;
}

Routes MakeRoutes(size_t routes, size_t paths) {
  std::mt19937 random(3);
  auto segment = [&random] {
    std::string s = "/";
    const size_t length = 2 + random() % 8;
    for (size_t i = 0; i < length; ++i) {
      s += static_cast<char>('a' + random() % 26);
    }
    return s;
  };
  Routes workload;
  const std::vector<std::string> roots = {"/api", "/static", "/user", "/v2"};
  for (size_t i = 0; i < routes; ++i) {
    std::string prefix = roots[random() % roots.size()];
    for (size_t k = random() % 4; k > 0; --k) {
      prefix += segment();
    }
    workload.prefixes.push_back(prefix);
  }
  for (size_t i = 0; i < paths; ++i) {
    std::string path =
        random() % 8 == 0 ? "/other" : workload.prefixes[random() % routes];
    for (size_t k = 1 + random() % 3; k > 0; --k) {
      path += segment();
    }
    workload.paths.push_back(path);
  }
  return workload;
}
