// Workloads, generated before any timing starts.
#ifndef STRINGTREE_BENCH_WORKLOADS_H
#define STRINGTREE_BENCH_WORKLOADS_H

#include "tree/StringTree.h"
#include "tree/StringTreeSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

// n strings drawn as the program's benchmark draws them, from a fixed seed.
std::vector<std::string> RandomStrings(size_t n);

// The system's English word list (/usr/share/dict/words) in file order;
// empty when it is missing.
std::vector<std::string> WordList();

// n words of the list drawn by a Zipf law (the word of rank r with
// probability proportional to 1 / r), the ranks given to the words in a
// shuffled order, all from a fixed seed: a text to count words in.
std::vector<std::string> ZipfWords(size_t n);
// The same over another vocabulary, ranked in the order given.
std::vector<std::string> ZipfOf(const std::vector<std::string> &ranked,
                                size_t n);

std::vector<std::string> Shuffled(std::vector<std::string> strings);

// Each string once, in the order first drawn.
std::vector<std::string> Distinct(const std::vector<std::string> &strings);

// Each query with one byte changed at a random place, or one appended, until
// it is none of stored: most such misses part from the stored strings inside
// a tree, not at a leaf.
std::vector<std::string> MissesOf(const std::vector<std::string> &queries,
                                  const std::vector<std::string> &stored);

// Each query with 1 to 8 bytes of a random stored string appended: the
// longest stored prefix is the query or, now and then, a longer string.
std::vector<std::string> ExtendedBy(const std::vector<std::string> &queries,
                                    const std::vector<std::string> &stored);

// n strings of 1 to 24 bytes over the bytes 1 to 255.
std::vector<std::string> RandomBytes(size_t n, uint32_t seed);

// A routing table of distinct prefixes ("/" and, under a few roots, up to
// three more segments; one in sixteen ends in '/', a folder whose every path
// it takes), and request paths: a random prefix with two to five segments
// more; one in four with its last segment lengthened first, so that the
// prefix is a byte prefix of the path but not at a segment boundary
// ("/api/admin" of "/api/administrator/7"); one in sixteen a prefix itself;
// one in eight under no root but "/". Which route a path takes differs
// between byte prefixes and whole segments for many paths.
struct Routes {
  std::vector<std::string> prefixes;
  std::vector<std::string> paths;
};
Routes MakeRoutes(size_t routes, size_t paths);

// The paths bench/make-paths.sh wrote to the file STRINGTREE_BENCH_PATHS
// names, at most limit of them (an even sample of the file); empty when
// there is no such file.
std::vector<std::string> PathSet(size_t limit);

// Saves tree to a new file in /tmp and gives its path; the caller removes
// it.
std::string SavedToTemporaryFile(const CStringTree &tree);

// Saves tree to a new temporary file and maps it; the file is removed at
// once, and the mapping keeps it until the snapshot goes.
CStringTreeSnapshot MappedCopy(const CStringTree &tree);

// A stream buffer that counts what it is given and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
  size_t written = 0;

protected:
  int_type overflow(int_type c) override {
    ++written;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    written += static_cast<size_t>(n);
    return n;
  }
};

#endif
