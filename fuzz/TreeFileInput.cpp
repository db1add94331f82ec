#include "TreeFileInput.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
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
    std::string f =
        size == 0
            ? std::string()
            : std::string(reinterpret_cast<const char *>(data) + 1, size - 1);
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
      size > kHeadBytes
          ? std::string(reinterpret_cast<const char *>(data) + kHeadBytes,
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
  Put(f, 8, head[0] % 4 == 3 ? 2 : 1, 2);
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

namespace {

// Reads forward through [at, end) of the file; false once it would leave.
class Cursor {
public:
  Cursor(const std::string &f, uint64_t at, uint64_t end)
      : f(f), at(at), end(end) {}
  bool Byte(uint32_t &b) {
    if (at >= end) {
      return false;
    }
    b = static_cast<unsigned char>(f[at++]);
    return true;
  }
  bool Varint(uint32_t &v) {
    uint64_t sum = 0;
    for (unsigned i = 0; i < 5; ++i) {
      uint32_t b;
      if (!Byte(b)) {
        return false;
      }
      sum |= uint64_t{b & 0x7F} << (7 * i);
      if ((b & 0x80) == 0) {
        v = static_cast<uint32_t>(sum);
        return sum <= UINT32_MAX;
      }
    }
    return false;
  }
  bool Skip(uint64_t n, uint64_t &from) {
    if (n > end - at) {
      return false;
    }
    from = at;
    at += n;
    return true;
  }
  uint64_t At() const { return at; }

private:
  const std::string &f;
  uint64_t at, end;
};

struct Visit {
  uint64_t at, end;
  std::string text; // down to the record, with its first byte
  bool marker;      // an end marker's row, its count and value below
  int32_t count;
  uint32_t value;
};

// A count and a value, as the flags say.
bool Payload(Cursor &in, uint64_t flags, uint32_t &count, uint32_t &value) {
  count = 1;
  value = 0;
  return (!(flags & 1) || in.Varint(count)) &&
         (!(flags & 2) || in.Varint(value));
}

// The length of the leaf record at `at`, for a list without offsets.
bool LeafLength(const std::string &f, uint64_t at, uint64_t end, uint64_t flags,
                uint64_t &length) {
  Cursor in(f, at, end);
  uint32_t head, tailLength, count, value;
  uint64_t tail;
  if (!in.Byte(head) || (head & 0x80) == 0) {
    return false;
  }
  tailLength = head & 0x7F;
  if ((tailLength == 127 && !in.Varint(tailLength)) ||
      !in.Skip(tailLength, tail) || !Payload(in, flags, count, value)) {
    return false;
  }
  length = in.At() - at;
  return true;
}

} // namespace

std::optional<std::vector<Row>> ReadRows(const std::string &f) {
  if (f.size() < kHeader) {
    return std::nullopt;
  }
  const uint64_t major = Get(f, 8, 2), flags = Get(f, 12, 4),
                 count = Get(f, 44, 4);
  if ((major != 1 && major != 2) || count > kMaxSections ||
      kHeader + count * kEntry > f.size()) {
    return std::nullopt;
  }
  const bool bounds = major == 2; // a branch's largest count and value
  uint64_t nodesAt = 0, nodesSize = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t entry = kHeader + i * kEntry;
    if (Get(f, entry, 4) == kNodesKind) {
      nodesAt = Get(f, entry + 8, 8);
      nodesSize = Get(f, entry + 16, 8);
    }
  }
  if (nodesAt > f.size() || nodesSize > f.size() - nodesAt) {
    return std::nullopt;
  }
  std::vector<Row> rows;
  std::vector<Visit> pending{{nodesAt, nodesAt + nodesSize, "", false, 0, 0}};
  while (!pending.empty()) {
    const Visit v = std::move(pending.back());
    pending.pop_back();
    if (v.marker) {
      rows.push_back({v.text, v.count, v.value});
      continue;
    }
    Cursor in(f, v.at, v.end);
    uint32_t head, tailLength, n = 0, place = 0, c, value, topCount, topValue;
    uint64_t tail, first, offsets = 0;
    if (!in.Byte(head)) {
      return std::nullopt;
    }
    if (head & 0x80) { // a leaf
      tailLength = head & 0x7F;
      if ((tailLength == 127 && !in.Varint(tailLength)) ||
          !in.Skip(tailLength, tail) || !Payload(in, flags, c, value)) {
        return std::nullopt;
      }
      rows.push_back({v.text + f.substr(tail, tailLength),
                      static_cast<int32_t>(c), value});
      continue;
    }
    const unsigned width = ((head >> 5) & 3) + 1;
    const bool marker = head & 0x10, run = head & 0x08;
    tailLength = head & 7;
    if ((tailLength == 7 && !in.Varint(tailLength)) || !in.Varint(n) ||
        (marker && !(flags & 4) && !in.Byte(place)) || place > n ||
        !in.Skip(tailLength, tail) || !in.Skip(n, first) ||
        (!run && !in.Skip(n > 1 ? uint64_t{n - 1} * width : 0, offsets)) ||
        (bounds && !Payload(in, flags, topCount, topValue)) ||
        (marker && !Payload(in, flags, c, value))) {
      return std::nullopt;
    }
    const std::string text = v.text + f.substr(tail, tailLength);
    const uint64_t body = in.At();
    // The labelled children's ranges, in list order.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    uint64_t start = body;
    for (uint32_t j = 0; j < n; ++j) {
      uint64_t end = v.end;
      if (run) {
        uint64_t length;
        if (!LeafLength(f, start, v.end, flags, length)) {
          return std::nullopt;
        }
        end = j + 1 < n ? start + length : v.end;
      } else if (j + 1 < n) {
        end = body + Get(f, offsets + j * width, width);
      }
      if (start < body || start >= end || end > v.end) {
        return std::nullopt;
      }
      ranges.push_back({start, end});
      start = end;
    }
    // Last first onto the stack, so that they come off in list order.
    for (uint32_t i = n + (marker ? 1 : 0); i-- > 0;) {
      if (marker && i == place) {
        pending.push_back({0, 0, text, true, static_cast<int32_t>(c), value});
        continue;
      }
      const uint32_t j = marker && i > place ? i - 1 : i;
      pending.push_back({ranges[j].first, ranges[j].second, text + f[first + j],
                         false, 0, 0});
    }
  }
  return rows;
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
  const uint64_t major = Get(file, 8, 2);
  if (major != 1 && major != 2) {
    throw std::invalid_argument("WrappedInput: an unknown major version");
  }
  std::string input(kHeadBytes, '\0');
  input[0] = major == 1 ? 1 : 3;
  input[1] = static_cast<char>((Get(file, 12, 4) & 7u) | (options & 0xF8u));
  Put(input, 2, strings, 2);
  Put(input, 4, nodes, 2);
  Put(input, 6, longest, 2);
  return input + file.substr(at, n);
}

} // namespace fuzzinput
