/*
 * Builds the string sets the benchmarks store and look up, and puts trees into temporary files to
 * be reopened. The random generators start from a seed on entry, so a repeated call with the same
 * arguments repeats its result. Zipf text flows from WordList through Shuffled into ZipfOf, where
 * a word's position is its rank. The file readers yield an empty vector when their file cannot be
 * opened, which ZipfOf passes on as an empty text.
 */
#include "Workloads.h"

#include "randomstring/RandomString.h"

#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <unordered_set>

std::vector<std::string> RandomStrings(size_t n) {
  // This restarts the process-wide rand() sequence, so other users of rand() are affected too.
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
  std::ifstream in("/usr/share/dict/words");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    words.push_back(line);
  }
  return words;
}

std::vector<std::string> ZipfWords(size_t n) {
  return ZipfOf(Shuffled(WordList()), n);
}

std::vector<std::string> ZipfOf(const std::vector<std::string> &ranked,
                                size_t n) {
  std::vector<std::string> text;
  // Without this return, ranked.size() - 1 below would wrap around.
  if (ranked.empty()) {
    return text;
  }
  std::vector<double> cumulative(ranked.size());
  double sum = 0;
  for (size_t r = 0; r < ranked.size(); ++r) {
    sum += 1.0 / static_cast<double>(r + 1);
    cumulative[r] = sum;
  }
  std::mt19937_64 random(20261226);
  std::uniform_real_distribution<double> uniform(0, sum);
  text.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The first running sum above the draw picks the word. With three words the sums are 1, 1.5
    // and 1.83, so a draw of 1.2 gives index 1, the second word.
    const auto at =
        std::upper_bound(cumulative.begin(), cumulative.end(), uniform(random));
    // Rounding can make the draw equal to sum; upper_bound then returns end(), and the clamp turns
    // that into the last word.
    text.push_back(ranked[std::min<size_t>(
        static_cast<size_t>(at - cumulative.begin()), ranked.size() - 1)]);
  }
  return text;
}

// The fixed seed permutes two lists of equal length in the same way.
std::vector<std::string> Shuffled(std::vector<std::string> strings) {
  std::mt19937 random(42);
  std::shuffle(strings.begin(), strings.end(), random);
  return strings;
}

std::vector<std::string> Distinct(const std::vector<std::string> &strings) {
  // The views point into strings, not into distinct, whose elements move as it grows.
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
    // One position past the end stands for appending, which also gives an empty query a valid
    // choice. "cat" becomes "c#t" at 1 and "cat#" at 3.
    const size_t at = random() % (text.size() + 1);
    if (at == text.size()) {
      text += '#';
    } else {
      text[at] = text[at] == '#' ? '$' : '#';
    }
    // Each round lengthens text, so it must outgrow the finite set and the loop ends.
    while (set.count(text) != 0) {
      text += '#';
    }
    misses.push_back(std::move(text));
  }
  return misses;
}

// Unless queries is empty, stored must hold at least one string, as its size is a divisor.
std::vector<std::string> ExtendedBy(const std::vector<std::string> &queries,
                                    const std::vector<std::string> &stored) {
  std::mt19937 random(11);
  std::vector<std::string> extended;
  for (const std::string &text : queries) {
    const std::string &other = stored[random() % stored.size()];
    // substr stops at the end of other, so a 3-byte string adds at most 3 bytes and an empty one
    // none.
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
      // Zero is left out, so no string is cut short when read as NUL-terminated.
      c = static_cast<char>(1 + random() % 255);
    }
  }
  return strings;
}

Routes MakeRoutes(size_t routes, size_t paths) {
  std::mt19937 random(3);
  // Both lambdas advance the one generator, so adding or reordering a draw changes all the routes
  // and paths after it.
  auto letters = [&random](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) {
      s += static_cast<char>('a' + random() % 26);
    }
    return s;
  };
  auto segment = [&] { return "/" + letters(3 + random() % 14); };
  Routes workload;
  const std::vector<std::string> roots = {"/api", "/static", "/user", "/v2"};
  std::unordered_set<std::string> seen = {"/"};
  workload.prefixes.push_back("/");
  while (workload.prefixes.size() < routes) {
    std::string prefix = roots[random() % roots.size()];
    for (size_t k = random() % 4; k > 0; --k) {
      prefix += segment();
    }
    if (random() % 16 == 0) {
      prefix += '/';
    }
    // A repeated prefix is dropped and the loop draws again, until the table holds the requested
    // number.
    if (seen.insert(prefix).second) {
      workload.prefixes.push_back(prefix);
    }
  }
  for (size_t i = 0; i < paths; ++i) {
    if (random() % 8 == 0) {
      std::string path = "/other";
      for (size_t k = 2 + random() % 4; k > 0; --k) {
        path += segment();
      }
      workload.paths.push_back(path);
      continue;
    }
    std::string path = workload.prefixes[random() % workload.prefixes.size()];
    const unsigned kind = random() % 16;
    if (kind == 0) {
      workload.paths.push_back(path);
      continue;
    }
    // Kinds 1 to 4 lengthen the last segment. A prefix ending in '/' is left out, because letters
    // after it would begin a new segment.
    if (kind < 5 && path.back() != '/') {
      path += letters(1 + random() % 3);
    }
    for (size_t k = 2 + random() % 4; k > 0; --k) {
      // After a '/' only letters are added, so "/api/" grows to "/api/abc" and not "/api//abc".
      path += path.back() == '/' ? letters(3 + random() % 14) : segment();
    }
    workload.paths.push_back(path);
  }
  return workload;
}

std::string SavedToTemporaryFile(const CStringTree &tree) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array.
  char path[] = "/tmp/stringtree-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  close(fd);
  tree.Save(path);
  return path;
}

CStringTreeSnapshot MappedCopy(const CStringTree &tree) {
  const std::string path = SavedToTemporaryFile(tree);
  CStringTreeSnapshot snapshot = CStringTreeSnapshot::Open(path.c_str());
  std::remove(path.c_str()); // the mapping stays
  return snapshot;
}

// The paths bench/make-paths.sh wrote, at most limit of them (an even
// sample of the file); empty when there is no such file.
std::vector<std::string> PathSet(size_t limit) {
  const char *file = std::getenv("STRINGTREE_BENCH_PATHS");
  std::vector<std::string> paths;
  if (file == nullptr || *file == '\0') {
    return paths;
  }
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    paths.push_back(std::move(line));
  }
  if (paths.size() > limit) {
    std::vector<std::string> sample;
    // With 10 paths and a limit of 4 this takes indexes 0, 2, 5 and 7. As size exceeds limit, the
    // indexes strictly rise and no path is moved from twice; a limit of 0 skips the loop and its
    // division.
    for (size_t i = 0; i < limit; ++i) {
      sample.push_back(std::move(paths[i * paths.size() / limit]));
    }
    paths = std::move(sample);
  }
  return paths;
}
