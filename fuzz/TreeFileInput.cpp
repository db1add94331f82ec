#include "TreeFileInput.h"

#include <xxhash.h>

#include <algorithm>
#include <stdexcept>

namespace fuzzinput {

namespace {

constexpr size_t kHeader = 56, kEntry = 32, kPadding = 16, kHeadBytes = 8,
                 kMaxSections = 64;
constexpr char kMagic[] = "\x89STREE\r\n";
constexpr uint32_t kNodesKind = 1, kUnknownKind = 0x7A7A;
const std::string kUnknownBytes = "skip";

uint64_t Get(const std::string &f, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    v |= uint64_t{static_cast<unsigned char>(f.at(at + i))} << (8 * i);
  }
  return v;
}

void Put(std::string &f, size_t at, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    f[at + i] = static_cast<char>(v >> (8 * i));
  }
}

uint64_t Sum(const std::string &f, size_t at, size_t n) {
  return XXH3_64bits(f.data() + at, n);
}

struct Section {
  uint32_t kind;
  size_t at, size;
};

// The file's size field, the checksum of each section that lies in the
// file, then the header's checksum, as far as the table lies in the file.
void Resum(std::string &f) {
  if (f.size() < kHeader) {
    return;
  }
  Put(f, 16, f.size(), 8);
  const size_t count = std::min<uint64_t>(Get(f, 44, 4), kMaxSections);
  const size_t table = std::min(count * kEntry, f.size() - kHeader);
  for (size_t i = 0; i < table / kEntry; ++i) {
    const size_t entry = kHeader + i * kEntry;
    const uint64_t at = Get(f, entry + 8, 8), n = Get(f, entry + 16, 8);
    if (at <= f.size() && n <= f.size() - at) {
      Put(f, entry + 24, Sum(f, at, n), 8);
    }
  }
  const std::string summed = f.substr(0, 48) + f.substr(kHeader, table);
  Put(f, 48, XXH3_64bits(summed.data(), summed.size()), 8);
}

} // namespace

std::string TreeFile(const uint8_t *data, size_t size) {
  if (size == 0 || data[0] % 2 == 0) {
    std::string f = size == 0 ? std::string()
                              : std::string(reinterpret_cast<const char *>(
                                                data) + 1,
                                            size - 1);
    if (size > 0 && data[0] % 4 == 2) {
      Resum(f);
    }
    return f;
  }
  uint8_t head[kHeadBytes] = {};
  for (size_t i = 0; i < kHeadBytes && i < size; ++i) {
    head[i] = data[i];
  }
  const std::string nodes =
      size > kHeadBytes ? std::string(reinterpret_cast<const char *>(data) +
                                          kHeadBytes,
                                      size - kHeadBytes)
                        : std::string();
  const uint8_t options = head[1];
  const bool before = options & 0x08, after = options & 0x10;
  const size_t count = 1 + before + after;
  const size_t gap = options >> 6;

  size_t at = kHeader + count * kEntry + gap;
  Section sections[3];
  size_t n = 0;
  if (before) {
    sections[n++] = {kUnknownKind, at, kUnknownBytes.size()};
    at += kUnknownBytes.size();
  }
  sections[n++] = {kNodesKind, at, nodes.size()};
  const size_t nodesAt = at;
  at += nodes.size() + kPadding;
  if (after) {
    sections[n++] = {kUnknownKind, at, kUnknownBytes.size()};
    at += kUnknownBytes.size();
  }

  std::string f(at, '\0');
  f.replace(0, 8, kMagic, 8);
  Put(f, 8, 1, 2);
  Put(f, 10, (options & 0x20) ? 1 : 0, 2);
  Put(f, 12, options & 7u, 4);
  Put(f, 24, head[2] | head[3] << 8, 8);
  Put(f, 32, head[4] | head[5] << 8, 8);
  Put(f, 40, head[6] | head[7] << 8, 4);
  Put(f, 44, count, 4);
  f.replace(nodesAt, nodes.size(), nodes);
  for (size_t i = 0; i < n; ++i) {
    const Section &s = sections[i];
    if (s.kind != kNodesKind) {
      f.replace(s.at, s.size, kUnknownBytes);
    }
    const size_t entry = kHeader + i * kEntry;
    Put(f, entry, s.kind, 4);
    Put(f, entry + 8, s.at, 8);
    Put(f, entry + 16, s.size, 8);
  }
  Resum(f);
  return f;
}

std::string RawInput(const std::string &file) { return '\0' + file; }

std::string ResummedInput(const std::string &file) { return '\2' + file; }

std::string WrappedInput(const std::string &file, uint8_t options) {
  if (Get(file, 44, 4) != 1 || Get(file, kHeader, 4) != kNodesKind) {
    throw std::invalid_argument("WrappedInput: not a file of one section");
  }
  const uint64_t at = Get(file, kHeader + 8, 8), n = Get(file, kHeader + 16, 8);
  const uint64_t strings = Get(file, 24, 8), nodes = Get(file, 32, 8),
                 longest = Get(file, 40, 4);
  if (strings > 0xFFFF || nodes > 0xFFFF || longest > 0xFFFF) {
    throw std::invalid_argument("WrappedInput: totals too large");
  }
  std::string input(kHeadBytes, '\0');
  input[0] = 1;
  input[1] = static_cast<char>((Get(file, 12, 4) & 7u) | (options & 0xF8u));
  Put(input, 2, strings, 2);
  Put(input, 4, nodes, 2);
  Put(input, 6, longest, 2);
  return input + file.substr(at, n);
}

} // namespace fuzzinput
