/*
 * Plain helpers behind the tests' comparisons: strings are ordered by their bytes taken as signed,
 * text is cut at newlines, and a raw dump goes out through a file and comes back as one string.
 */
#include "support/TextTools.h"

#include <algorithm>
#include <fstream>
#include <sstream>

bool SignedByteLess(char a, char b) {
  return static_cast<signed char>(a) < static_cast<signed char>(b);
}

bool SignedLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      SignedByteLess);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(text.substr(0, end));
    // A last line without '\n' has end equal to text.size(), so end + 1 would pass the end; the
    // min keeps remove_prefix in range. "a\n" gives just "a", with no empty line after it.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::optional<std::string> RawDumpThrough(const CStringTree &tree,
                                          const std::filesystem::path &file) {
  if (tree.DumpRaw(file.c_str()) != 0) {
    return std::nullopt;
  }
  return ReadFile(file);
}
