// The quick check of a version 3 file's records. The records are in
// pre-order and, in a sound file, each subtree's records tile its range, so
// one pass forward over the node section reads them all: a stack of the
// branches still open says which range and which parent the next record
// belongs to. Each record is held to the same rules as the record walk of
// FileCheck.cpp; the difference is only in how the ranges are found (the
// walk reads every child's range from its parent before reading the child,
// the pass reads the next offset when it reaches the child) and that the
// first fault ends the pass with false, unnamed. A branch's bounds are held
// as the walk holds them: no child above them, and the largest child equal
// to them once its children are read.
//
// Fields are read before they are checked: a record starts inside the node
// section, so its head and numbers lie in it or in the 16 zero bytes of
// padding after it (each number read from the padding is one byte). Its
// tail, first bytes and offsets, whose lengths the numbers give, are read
// only once they are known to lie in the record's range.
#include "tree/file/PackedCheck.h"

#include "tree/file/PackedRecord.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <vector>

namespace stringtree::detail {

namespace {

// Whether the n bytes at p hold no 0. They lie in the node section, so a
// 16-byte load from any of them stays in the padding.
bool LongFreeOfNul(const unsigned char *p, uint64_t n) {
  return std::memchr(p, 0, n) == nullptr;
}
[[gnu::always_inline]] inline bool FreeOfNul(const unsigned char *p,
                                             uint64_t n) {
#if defined(__SSE2__)
  if (n <= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned nul = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return (nul & ((1u << n) - 1)) == 0;
  }
#endif
  return LongFreeOfNul(p, n);
}

// A sorted list's first bytes: each below the next in signed byte order (so
// none twice). With two or more, a load from the second byte on stays in
// the padding too.
bool LongAscending(const unsigned char *first, uint32_t n) {
  for (uint32_t j = 1; j < n; ++j) {
    if (static_cast<signed char>(first[j - 1]) >=
        static_cast<signed char>(first[j])) {
      return false;
    }
  }
  return true;
}
[[gnu::always_inline]] inline bool Ascending(const unsigned char *first,
                                             uint32_t n) {
  if (n < 2) {
    return true;
  }
#if defined(__SSE2__)
  if (n <= 16) {
    const __m128i here =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
    const __m128i next =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + 1));
    const unsigned up =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(next, here)));
    const unsigned pairs = (1u << (n - 1)) - 1;
    return (up & pairs) == pairs;
  }
#endif
  return LongAscending(first, n);
}

// An unsorted list's first bytes: none twice.
bool Distinct(const unsigned char *first, uint32_t n) {
  uint64_t seen[4] = {};
  for (uint32_t j = 0; j < n; ++j) {
    uint64_t &word = seen[first[j] >> 6];
    const uint64_t bit = uint64_t{1} << (first[j] & 63);
    if ((word & bit) != 0) {
      return false;
    }
    word |= bit;
  }
  return true;
}

// A branch whose labelled children are still to be read.
struct OpenBranch {
  const unsigned char *end;      // of its subtree's range
  const unsigned char *children; // its record's end, where offsets count from
  const unsigned char *offsets;  // the next child's offset, when width is
                                 // not 0
  uint64_t length;               // of the string down to the end of its label
  uint32_t left;                 // labelled children not yet read
  uint32_t width; // of an offset; 0: none (a run of leaves, or n < 2)
  int32_t countBound, countMost;  // its bounds, and the largest count and
  uint32_t valueBound, valueMost; // value of a child read so far
};

// Where the pass stands and what it has counted, for the header's totals.
struct Walk {
  const unsigned char *cursor; // the next record
  uint64_t strings, nodes, longest;
};

// The pass, made for one combination of the flags so that the numbers a
// file does not hold cost nothing. The branches open, from the root down to
// the innermost, are a stack; a run of leaves is read at once, without a
// place of its own. The steps are inlined into the pass's loop.
template <bool kCounts, bool kValues, bool kSorted> class PackedPass {
public:
  PackedPass(const unsigned char *file, const SnapshotLayout &fileLayout)
      : base(file), layout(fileLayout), reader(file, fileLayout) {}

  bool Run() const {
    std::vector<OpenBranch> stack(64);
    OpenBranch *top = stack.data();
    Walk w{base + layout.nodesAt, 0, 0, 0};
    if (!Root(w, *top)) {
      return false;
    }
    for (;;) {
      if (top->left != 0) {
        if (!Child(w, top, stack)) {
          return false;
        }
        continue;
      }
      if (!Reached(*top)) {
        return false;
      }
      if (top == stack.data()) {
        break;
      }
      --top;
    }
    return w.strings == layout.strings && w.nodes == layout.nodes &&
           w.longest == layout.longest;
  }

private:
  // A terminal's count and value, and a branch's bounds, read at p when the
  // file holds them.
  [[gnu::always_inline]] bool Payload(const unsigned char *&p, int32_t &count,
                                      uint32_t &value) const {
    count = 1;
    value = 0;
    return !(kCounts || kValues) || reader.Payload(p, count, value);
  }
  [[gnu::always_inline]] bool Bounds(const unsigned char *&p,
                                     const file::PackedFields &f,
                                     OpenBranch &b) const {
    b.countBound = 0;
    b.valueBound = 0;
    return !(kCounts || kValues) ||
           reader.Bounds(p, f, b.countBound, b.valueBound);
  }
  // A count and value below the branch: none above its bounds, and the
  // largest kept.
  [[gnu::always_inline]] static bool Below(OpenBranch &branch, int32_t count,
                                           uint32_t value) {
    if (kCounts) {
      if (count > branch.countBound) {
        return false;
      }
      branch.countMost = count > branch.countMost ? count : branch.countMost;
    }
    if (kValues) {
      if (value > branch.valueBound) {
        return false;
      }
      branch.valueMost = value > branch.valueMost ? value : branch.valueMost;
    }
    return true;
  }
  // Its children all read, a branch's bounds are the largest below it.
  [[gnu::always_inline]] static bool Reached(const OpenBranch &done) {
    return (!kCounts || done.countMost == done.countBound) &&
           (!kValues || done.valueMost == done.valueBound);
  }
  // A string of length bytes ends here.
  [[gnu::always_inline]] static void Counted(Walk &w, uint64_t length) {
    ++w.strings;
    w.longest = length > w.longest ? length : w.longest;
  }

  // The branch at the cursor opened in b, its record inside [cursor,
  // limit), its subtree's range ending at limit; before its label, its
  // string is `before` bytes long. Its children, end marker included, are
  // given back, and the cursor moved past it.
  [[gnu::always_inline]] bool Branch(Walk &w, const unsigned char *limit,
                                     uint64_t before, OpenBranch &b,
                                     uint32_t &children) const {
    file::PackedFields f;
    if (!reader.BranchFields(w.cursor, limit, f)) {
      return false;
    }
    // The tail in the record and the first bytes: one run of bytes that
    // holds no 0 (no NUL in a label, no empty label).
    const uint64_t labels = (f.pooled ? 0 : f.tailLength) + f.listLength;
    const unsigned char *p = f.numbers;
    if (!FreeOfNul(f.list + f.listLength - labels, labels) ||
        !(kSorted ? Ascending(f.list, f.listLength)
                  : Distinct(f.list, f.listLength)) ||
        !Bounds(p, f, b)) {
      return false;
    }
    b.left = f.listLength;
    b.width = f.width;
    b.offsets = f.Offsets();
    b.countMost = 0;
    b.valueMost = 0;
    b.end = limit;
    b.length = before + f.tailLength;
    children = f.listLength + (f.marker ? 1 : 0);
    w.nodes += children;
    if (f.marker) {
      int32_t count;
      uint32_t value;
      if (!Payload(p, count, value) || !Below(b, count, value)) {
        return false;
      }
      Counted(w, b.length);
    }
    b.children = w.cursor = p;
    return p <= limit;
  }

  // The leaf at the cursor below parent, its record inside [cursor, limit)
  // and, when exact, ending there.
  [[gnu::always_inline]] bool Leaf(Walk &w, OpenBranch &parent,
                                   const unsigned char *limit,
                                   bool exact) const {
    file::PackedFields f;
    if (!reader.LeafFields(w.cursor, limit, f) ||
        (!f.pooled && !FreeOfNul(f.tail, f.tailLength))) {
      return false;
    }
    const unsigned char *p = f.numbers;
    int32_t count;
    uint32_t value;
    if (!Payload(p, count, value)) {
      return false;
    }
    if (p > limit || (exact && p != limit) || !Below(parent, count, value)) {
      return false;
    }
    Counted(w, parent.length + 1 + f.tailLength);
    w.cursor = p;
    return true;
  }
  // A run of leaves, read at once: each starts where the one before it
  // ends, the last where the run's range does.
  [[gnu::always_inline]] bool ReadRun(Walk &w, OpenBranch &run) const {
    for (; run.left > 1; --run.left) {
      if ((*w.cursor & file::kLeafBit) == 0 || !Leaf(w, run, run.end, false)) {
        return false;
      }
    }
    return (*w.cursor & file::kLeafBit) != 0 && Leaf(w, run, run.end, true) &&
           Reached(run);
  }

  // The root: a branch without a label, whose record fills the section
  // when it has no labelled children.
  bool Root(Walk &w, OpenBranch &root) const {
    uint32_t children;
    if ((*w.cursor & file::kLeafBit) != 0 ||
        !Branch(w, base + layout.nodesEnd, 0, root, children) ||
        root.length != 0 ||
        (root.left == 0 && w.cursor != base + layout.nodesEnd)) {
      return false;
    }
    if (root.width == 0 && root.left > 1) {
      if (!ReadRun(w, root)) {
        return false;
      }
      root.left = 0;
    }
    return true;
  }

  // The next labelled child of top, at the cursor: a leaf read, or a
  // branch opened on the stack above top, which top then names (a run of
  // leaves is read at once instead).
  [[gnu::always_inline]] bool Child(Walk &w, OpenBranch *&top,
                                    std::vector<OpenBranch> &stack) const {
    OpenBranch &parent = *top;
    --parent.left;
    const unsigned char *limit = parent.end;
    if (parent.width != 0 && parent.left != 0) {
      const uint64_t offset = file::OffsetAt(parent.offsets, 0, parent.width);
      parent.offsets += parent.width;
      if (offset > static_cast<uint64_t>(parent.end - parent.children)) {
        return false; // a child outside its parent's range
      }
      limit = parent.children + offset;
    }
    if ((*w.cursor & file::kLeafBit) != 0) {
      return Leaf(w, parent, limit, parent.width != 0 || parent.left == 0);
    }
    if (top + 1 == stack.data() + stack.size()) {
      top = Grow(stack, top);
    }
    OpenBranch &b = top[1];
    uint32_t children;
    if (!Branch(w, limit, top->length + 1, b, children) || children < 2 ||
        !Below(*top, b.countBound, b.valueBound)) {
      return false;
    }
    if (b.width == 0 && b.left > 1) {
      return ReadRun(w, b);
    }
    ++top;
    return true;
  }
  // Twice the room on the stack; top's place in it.
  static OpenBranch *Grow(std::vector<OpenBranch> &stack, OpenBranch *top) {
    const size_t depth = static_cast<size_t>(top - stack.data());
    stack.resize(2 * stack.size());
    return stack.data() + depth;
  }

  const unsigned char *base;
  const SnapshotLayout &layout;
  const file::PackedReader<file::AnswerFault> reader;
};

template <bool kCounts, bool kValues>
bool PassOf(const unsigned char *base, const SnapshotLayout &layout) {
  return layout.sorted
             ? PackedPass<kCounts, kValues, true>(base, layout).Run()
             : PackedPass<kCounts, kValues, false>(base, layout).Run();
}

} // namespace

bool PackedRecordsSound(const unsigned char *base,
                        const SnapshotLayout &layout) {
  if (!layout.packed || !layout.bounds) {
    return false;
  }
  if (layout.counts) {
    return layout.values ? PassOf<true, true>(base, layout)
                         : PassOf<true, false>(base, layout);
  }
  return layout.values ? PassOf<false, true>(base, layout)
                       : PassOf<false, false>(base, layout);
}

} // namespace stringtree::detail
