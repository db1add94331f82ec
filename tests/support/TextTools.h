// Text helpers shared by the tests and the fuzzer: the sorted tree's byte
// order, splitting into lines, and reading a raw dump back from its file.
#ifndef STRINGTREE_TESTS_SUPPORT_TEXTTOOLS_H
#define STRINGTREE_TESTS_SUPPORT_TEXTTOOLS_H

#include "tree/StringTree.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The order of sorted child lists: bytes taken as signed 8-bit values, so
// 0x80..0xFF come before 0x00..0x7F.
bool SignedByteLess(char a, char b);

// Strings in that order byte by byte, a string before its extensions; a
// comparator for algorithms and std::map.
struct SignedLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

// The lines of text without their '\n'; a last line without one counts too.
std::vector<std::string> SplitLines(std::string_view text);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path &path);

// The tree's raw dump, written to file and read back; nullopt when DumpRaw
// reports a failure.
std::optional<std::string> RawDumpThrough(const CStringTree &tree,
                                          const std::filesystem::path &file);

#endif
