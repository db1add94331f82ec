/*
 * Turns fuzzer bytes into tree files, decodes such files into rows, and turns files back into
 * fuzzer bytes. In TreeFile the first byte decides whether the rest is taken as a file as it
 * stands, taken with its size and checksums recomputed, or wrapped in a header and section table
 * built around it. ReadRows finds the sections through the table and walks the records from the
 * root with a stack of its own, giving up with nullopt at the first record that does not fit its
 * range. The input builders at the end produce bytes that lead TreeFile down the matching path.
 */
#include "TreeFileInput.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace fuzzinput {

namespace {

constexpr size_t kHeader = 56, kEntry = 32, kPadding = 16, kHeadBytes = 8,
                 kMaxSections = 64;
// Eight bytes without the terminating zero; TreeFile copies only those eight.
constexpr char kMagic[] = "\x89STREE\r\n";
constexpr uint32_t kNodesKind = 1, kLabelsKind = 2, kUnknownKind = 0x7A7A;
constexpr size_t kPoolLengthBytes = 2; // after the head bytes, version 3
const std::string kUnknownBytes = "skip";

// Little-endian. at() throws std::out_of_range beyond the file's end, which WrappedInput relies on
// for files that are too short.
uint64_t Get(const std::string &f, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    v |= uint64_t{static_cast<unsigned char>(f.at(at + i))} << (8 * i);
  }
  return v;
}

// Writes in place without a range check, so the caller must make sure that the bytes exist; bits
// above width are dropped.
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
  // A table cut off by the file's end counts as far as it goes: with 3 entries announced and 70
  // bytes left, two entries get new checksums and all 70 bytes enter the header's.
  const size_t table = std::min(count * kEntry, f.size() - kHeader);
  for (size_t i = 0; i < table / kEntry; ++i) {
    const size_t entry = kHeader + i * kEntry;
    const uint64_t at = Get(f, entry + 8, 8), n = Get(f, entry + 16, 8);
    // Subtracting instead of adding at + n keeps huge values from wrapping around.
    if (at <= f.size() && n <= f.size() - at) {
      Put(f, entry + 24, Sum(f, at, n), 8);
    }
  }
  // The header's checksum leaves out its own field at 48. It covers the size field and the section
  // checksums, so it has to be computed after them.
  const std::string summed = f.substr(0, 48) + f.substr(kHeader, table);
  Put(f, 48, XXH3_64bits(summed.data(), summed.size()), 8);
}

// The major version of a wrapped input's mode (byte 0, mod 8, odd).
unsigned MajorOfMode(unsigned mode) {
  // Modes 5 and 7 are both version 3; they differ in which of the two sections comes first.
  return mode == 1 ? 1 : mode == 3 ? 2 : 3;
}

} // namespace

std::string TreeFile(const uint8_t *data, size_t size) {
  if (size == 0 || data[0] % 2 == 0) {
    std::string f =
        size == 0
            ? std::string()
            : std::string(reinterpret_cast<const char *>(data) + 1, size - 1);
    // The first byte is dropped in both even cases; only a remainder of 2 modulo 4 has the
    // checksums redone.
    if (size > 0 && data[0] % 4 == 2) {
      Resum(f);
    }
    return f;
  }
  // Missing head bytes stay 0, so an input of a single byte still gives a complete file.
  uint8_t head[kHeadBytes] = {};
  for (size_t i = 0; i < kHeadBytes && i < size; ++i) {
    head[i] = data[i];
  }
  const unsigned major = MajorOfMode(head[0] % 8);
  std::string rest =
      size > kHeadBytes
          ? std::string(reinterpret_cast<const char *>(data) + kHeadBytes,
                        size - kHeadBytes)
          : std::string();
  std::string labels;
  if (major == 3) { // the label section's length, then its bytes
    size_t length = 0;
    for (size_t i = 0; i < kPoolLengthBytes && i < rest.size(); ++i) {
      length |= size_t{static_cast<unsigned char>(rest[i])} << (8 * i);
    }
    rest.erase(0, std::min(rest.size(), kPoolLengthBytes));
    // A length beyond the input is cut to what is left. After the two length bytes 03 00, "abcdef"
    // splits into labels "abc" and nodes "def".
    length = std::min(length, rest.size());
    labels = rest.substr(0, length);
    rest.erase(0, length);
  }
  const std::string &nodes = rest;
  // Bits 0 to 2 become the flags field, 0x08 and 0x10 add an unknown section before or after, 0x20
  // sets the field at 10 to 1, and the top two bits leave a gap of 0 to 3 bytes behind the table.
  const uint8_t options = head[1];
  const bool before = options & 0x08, after = options & 0x10;
  const bool pool = !labels.empty(), poolFirst = head[0] % 8 == 7;
  // Must equal the number of place calls below, because the first section's position is computed
  // from it.
  const size_t count = 1 + before + after + pool;
  const size_t gap = options >> 6;

  size_t at = kHeader + count * kEntry + gap;
  Section sections[4];
  size_t n = 0;
  // Records a section and moves on behind it; the padding takes up room in the file but is not
  // part of the section's size.
  const auto place = [&](uint32_t kind, size_t length, size_t padding) {
    sections[n++] = {kind, at, length};
    at += length + padding;
    return sections[n - 1].at;
  };
  if (before) {
    place(kUnknownKind, kUnknownBytes.size(), 0);
  }
  size_t labelsAt = 0;
  if (pool && poolFirst) {
    labelsAt = place(kLabelsKind, labels.size(), 0);
  }
  const size_t nodesAt = place(kNodesKind, nodes.size(), kPadding);
  if (pool && !poolFirst) {
    labelsAt = place(kLabelsKind, labels.size(), 0);
  }
  if (after) {
    place(kUnknownKind, kUnknownBytes.size(), 0);
  }

  // Zero-filled at full length, so that the gap, the padding and unset header fields need no
  // writing.
  std::string f(at, '\0');
  f.replace(0, 8, kMagic, 8);
  Put(f, 8, major, 2);
  Put(f, 10, (options & 0x20) ? 1 : 0, 2);
  Put(f, 12, options & 7u, 4);
  Put(f, 24, head[2] | head[3] << 8, 8);
  Put(f, 32, head[4] | head[5] << 8, 8);
  Put(f, 40, head[6] | head[7] << 8, 4);
  Put(f, 44, count, 4);
  f.replace(nodesAt, nodes.size(), nodes);
  // Without a label section labelsAt is 0 and labels is empty, so this replaces nothing and the
  // magic stays.
  f.replace(labelsAt, labels.size(), labels);
  for (size_t i = 0; i < n; ++i) {
    const Section &s = sections[i];
    if (s.kind == kUnknownKind) {
      f.replace(s.at, s.size, kUnknownBytes);
    }
    const size_t entry = kHeader + i * kEntry;
    Put(f, entry, s.kind, 4);
    Put(f, entry + 8, s.at, 8);
    Put(f, entry + 16, s.size, 8);
  }
  // Last, since the checksums cover everything written above.
  Resum(f);
  return f;
}

namespace {

// Reads forward through [at, end) of the file; false once it would leave.
class Cursor {
public:
  // Keeps a reference to the file and does not check end against its size, so callers must pass a
  // range that lies inside it.
  Cursor(const std::string &f, uint64_t at, uint64_t end)
      : f(f), at(at), end(end) {}
  bool Byte(uint32_t &b) {
    if (at >= end) {
      return false;
    }
    b = static_cast<unsigned char>(f[at++]);
    return true;
  }
  // Seven bits per byte, lowest first, a set top bit meaning that more follow: 0x96 0x01 is 22 +
  // 128 = 150. Five bytes can hold 35 bits, so the sum is 64 bits wide and one beyond 32 bits is
  // refused.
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

// What a file's records need from its header.
struct Format {
  uint64_t major, flags;
  uint64_t poolAt, poolSize; // version 3's label section
};

// One record as FORMAT.md lays it out, read inside [at, end).
struct Record {
  // run marks children that are all leaves lying one after the other without offsets; ReadRows
  // finds their ends by reading them.
  bool leaf = false, marker = false, run = false;
  uint32_t n = 0, place = 0, count = 1, value = 0;
  uint32_t markerCount = 1, markerValue = 0;
  unsigned width = 0;
  uint64_t tail = 0, tailLength = 0;         // the tail's bytes in the file
  uint64_t first = 0, offsets = 0, body = 0; // body: the record's end
};

// A tail in the record (P clear, forms 1 and 2) or in the pool.
bool Tail(Cursor &in, const Format &form, bool pooled, Record &r) {
  if (!pooled) {
    return in.Skip(r.tailLength, r.tail);
  }
  uint32_t ref;
  // ref is tested first so that the subtraction cannot wrap around.
  if (!in.Varint(ref) || ref > form.poolSize ||
      r.tailLength > form.poolSize - ref) {
    return false;
  }
  r.tail = form.poolAt + ref;
  return true;
}

// Versions 1 and 2: the head, then the numbers, then the tail.
bool ReadPlainRecord(Cursor &in, uint32_t head, const Format &form, Record &r) {
  uint32_t length;
  if (r.leaf) {
    // 127 means that the real length follows as a varint; 7 plays the same part in the three-bit
    // field of an inner record.
    length = head & 0x7F;
    if (length == 127 && !in.Varint(length)) {
      return false;
    }
    r.tailLength = length;
    return Tail(in, form, false, r);
  }
  // A head of 0x33 gives two-byte offsets, a marker, no run and a tail of 3 bytes.
  r.width = ((head >> 5) & 3) + 1;
  r.marker = head & 0x10;
  r.run = head & 0x08;
  length = head & 7;
  // The order of reading is the order in the file. With flag 4 set no place is stored, and place
  // stays 0: the marker comes first.
  if ((length == 7 && !in.Varint(length)) || !in.Varint(r.n) ||
      (r.marker && !(form.flags & 4) && !in.Byte(r.place))) {
    return false;
  }
  r.tailLength = length;
  return Tail(in, form, false, r);
}

// Version 3: the list length and the width in the head, the tail in the
// record or the pool.
bool ReadPackedRecord(Cursor &in, uint32_t head, const Format &form,
                      Record &r) {
  uint32_t length;
  if (r.leaf) {
    length = head & 0x3F;
    if (length == 63 && !in.Varint(length)) {
      return false;
    }
    r.tailLength = length;
    return Tail(in, form, head & 0x40, r);
  }
  // A head of 0x5A gives a marker, one-byte offsets, tail form 2 and two children.
  static const unsigned kWidths[4] = {0, 1, 2, 4};
  r.marker = head & 0x40;
  r.width = kWidths[(head >> 4) & 3];
  const unsigned tailForm = (head >> 2) & 3;
  r.n = head & 3;
  // A list length that does not fit in two bits is stored as 0 with the real number in the next
  // byte.
  if ((r.n == 0 && !in.Byte(r.n)) ||
      (r.marker && !(form.flags & 4) && !in.Byte(r.place))) {
    return false;
  }
  r.run = r.width == 0 && r.n > 1;
  if (r.width == 0) {
    r.width = 1; // no offsets are read
  } else if (r.n < 2) {
    return false;
  }
  // Forms 0 and 1 are the length itself; 2 and 3 have it in a varint, and 3 takes the bytes from
  // the pool.
  length = tailForm;
  if (tailForm >= 2 && !in.Varint(length)) {
    return false;
  }
  r.tailLength = length;
  return Tail(in, form, tailForm == 3, r);
}

bool ReadRecord(const std::string &f, uint64_t at, uint64_t end,
                const Format &form, Record &r) {
  Cursor in(f, at, end);
  uint32_t head;
  if (!in.Byte(head)) {
    return false;
  }
  r.leaf = head & 0x80;
  if (!(form.major == 3 ? ReadPackedRecord(in, head, form, r)
                        : ReadPlainRecord(in, head, form, r))) {
    return false;
  }
  if (r.leaf) {
    if (!Payload(in, form.flags, r.count, r.value)) {
      return false;
    }
    r.body = in.At();
    return true;
  }
  // Read only to step over them; the rows do not use these numbers.
  uint32_t topCount, topValue;
  // place may equal n, which puts the marker behind all children. There are n - 1 offsets because
  // the first child starts at body.
  if (r.place > r.n || !in.Skip(r.n, r.first) ||
      (!r.run &&
       !in.Skip(r.n > 1 ? uint64_t{r.n - 1} * r.width : 0, r.offsets)) ||
      (form.major >= 2 && !Payload(in, form.flags, topCount, topValue)) ||
      (r.marker && !Payload(in, form.flags, r.markerCount, r.markerValue))) {
    return false;
  }
  r.body = in.At();
  return true;
}

} // namespace

std::optional<std::vector<Row>> ReadRows(const std::string &f) {
  if (f.size() < kHeader) {
    return std::nullopt;
  }
  // The magic and the checksums are not looked at here. Capping count also keeps the table's size
  // small enough not to overflow.
  const uint64_t major = Get(f, 8, 2), count = Get(f, 44, 4);
  if (major < 1 || major > 3 || count > kMaxSections ||
      kHeader + count * kEntry > f.size()) {
    return std::nullopt;
  }
  Format form{major, Get(f, 12, 4), 0, 0};
  uint64_t nodesAt = 0, nodesSize = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t entry = kHeader + i * kEntry;
    const uint64_t kind = Get(f, entry, 4);
    if (kind == kNodesKind) {
      nodesAt = Get(f, entry + 8, 8);
      nodesSize = Get(f, entry + 16, 8);
    } else if (kind == kLabelsKind && major == 3) {
      form.poolAt = Get(f, entry + 8, 8);
      form.poolSize = Get(f, entry + 16, 8);
    }
  }
  // Without a node section both figures stay 0 and pass here, but reading the root then fails, so
  // the result is nullopt and not an empty list.
  if (nodesAt > f.size() || nodesSize > f.size() - nodesAt ||
      form.poolAt > f.size() || form.poolSize > f.size() - form.poolAt) {
    return std::nullopt;
  }
  std::vector<Row> rows;
  // A stack on the heap instead of recursion, so deeply nested records cannot exhaust the call
  // stack.
  std::vector<Visit> pending{{nodesAt, nodesAt + nodesSize, "", false, 0, 0}};
  while (!pending.empty()) {
    const Visit v = std::move(pending.back());
    pending.pop_back();
    if (v.marker) {
      rows.push_back({v.text, v.count, v.value});
      continue;
    }
    Record r;
    if (!ReadRecord(f, v.at, v.end, form, r)) {
      return std::nullopt;
    }
    const std::string text = v.text + f.substr(r.tail, r.tailLength);
    if (r.leaf) {
      rows.push_back({text, static_cast<int32_t>(r.count), r.value});
      continue;
    }
    // The labelled children's ranges, in list order.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    uint64_t start = r.body;
    for (uint32_t j = 0; j < r.n; ++j) {
      uint64_t end = v.end;
      if (r.run) {
        Record leaf;
        if (!ReadRecord(f, start, v.end, form, leaf) || !leaf.leaf) {
          return std::nullopt;
        }
        end = j + 1 < r.n ? leaf.body : v.end;
      } else if (j + 1 < r.n) {
        // Offsets count from body and give the start of the next child; the last child runs to the
        // parent's end. Body 100, offsets 5 and 12 and end 120 give 100-105, 105-112 and 112-120.
        end = r.body + Get(f, r.offsets + j * r.width, r.width);
      }
      // Each child gets a non-empty range inside its parent's and behind its head, so ranges
      // shrink on the way down and the walk must end.
      if (start < r.body || start >= end || end > v.end) {
        return std::nullopt;
      }
      ranges.push_back({start, end});
      start = end;
    }
    // Last first onto the stack, so that they come off in list order.
    for (uint32_t i = r.n + (r.marker ? 1 : 0); i-- > 0;) {
      if (r.marker && i == r.place) {
        pending.push_back({0, 0, text, true,
                           static_cast<int32_t>(r.markerCount), r.markerValue});
        continue;
      }
      // Places behind the marker are one ahead of the child's index: with two children and place
      // 1, the loop pushes child 1, the marker, then child 0.
      const uint32_t j = r.marker && i > r.place ? i - 1 : i;
      pending.push_back({ranges[j].first, ranges[j].second,
                         text + f[r.first + j], false, 0, 0});
    }
  }
  return rows;
}

std::string RawInput(const std::string &file) { return '\0' + file; }

std::string ResummedInput(const std::string &file) { return '\2' + file; }

// The reverse of TreeFile's wrapped path. The low three option bits come from the file's flags, so
// only the upper five of options count.
std::string WrappedInput(const std::string &file, uint8_t options) {
  const uint64_t sections = Get(file, 44, 4);
  if (sections < 1 || sections > 2 || Get(file, kHeader, 4) != kNodesKind ||
      (sections == 2 && Get(file, kHeader + kEntry, 4) != kLabelsKind)) {
    throw std::invalid_argument(
        "WrappedInput: not a file of a node section and a label section");
  }
  const uint64_t at = Get(file, kHeader + 8, 8), n = Get(file, kHeader + 16, 8);
  std::string labels;
  if (sections == 2) {
    labels = file.substr(Get(file, kHeader + kEntry + 8, 8),
                         Get(file, kHeader + kEntry + 16, 8));
  }
  // The label length has just two bytes in the input, as do the three totals checked below.
  if (labels.size() > 0xFFFF) {
    throw std::invalid_argument("WrappedInput: a label section too large");
  }
  const uint64_t strings = Get(file, 24, 8), nodes = Get(file, 32, 8),
                 longest = Get(file, 40, 4);
  if (strings > 0xFFFF || nodes > 0xFFFF || longest > 0xFFFF) {
    throw std::invalid_argument("WrappedInput: totals too large");
  }
  const uint64_t major = Get(file, 8, 2);
  if (major < 1 || major > 3) {
    throw std::invalid_argument("WrappedInput: an unknown major version");
  }
  std::string input(kHeadBytes, '\0');
  // Mode 7 is not produced, so TreeFile puts the labels behind the nodes, the order required of
  // the file above.
  input[0] = static_cast<char>(2 * major - 1); // the mode: 1, 3 or 5
  input[1] = static_cast<char>((Get(file, 12, 4) & 7u) | (options & 0xF8u));
  Put(input, 2, strings, 2);
  Put(input, 4, nodes, 2);
  Put(input, 6, longest, 2);
  if (major == 3) {
    std::string length(kPoolLengthBytes, '\0');
    // Written even when there are no labels, because TreeFile takes the first two bytes as the
    // length in any version 3 input.
    Put(length, 0, labels.size(), kPoolLengthBytes);
    input += length + labels;
  }
  return input + file.substr(at, n);
}

} // namespace fuzzinput
