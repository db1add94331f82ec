#include "tree/core/ChildIndex.h"

#include "tree/support/ByteOrder.h"

#include <cassert>
#include <cstring>
#include <new>

namespace stringtree::detail {

namespace {

// Bits for the lanes of a 16-key group that hold keys.
unsigned LiveLanes(size_t size, size_t group) {
  const size_t live = size - group;
  return live >= ChildIndex::kGroup ? 0xFFFFu : (1u << live) - 1;
}

} // namespace

size_t ChildIndex::BytesFor(size_t capacity) {
  return sizeof(ChildIndex) + KeyBytesFor(capacity) +
         capacity * sizeof(CStringTreeNode *);
}

ChildIndex *ChildIndex::Create(size_t capacity) {
  void *memory = ::operator new(BytesFor(capacity));
  ChildIndex *index =
      new (memory) ChildIndex{{0}, 0, static_cast<uint16_t>(capacity)};
  std::memset(index->Keys(), 0, KeyBytesFor(capacity));
  return index;
}

void ChildIndex::Destroy(ChildIndex *index) noexcept {
  ::operator delete(index);
}

// A sixteenth more room, at least four children: a list that stops growing,
// as the full lists of a small alphabet do, wastes little, and a short list
// that grows is not copied for every new child. A list grows at most to 255
// labelled children.
ChildIndex *ChildIndex::Grown(const ChildIndex &index) {
  const size_t more = index.capacity / 16u < 4 ? 4 : index.capacity / 16u;
  ChildIndex *grown = Create(index.capacity + more);
  grown->label = index.label;
  grown->size = index.size;
  std::memcpy(grown->Children(), index.Children(),
              index.size * sizeof(CStringTreeNode *));
  std::memcpy(grown->Keys(), index.Keys(), index.size);
  return grown;
}

// The keys are sorted, so the keys below c are the first ones: in the first
// group that holds a key not below c, they are the lanes before it.
size_t ChildIndex::Rank(char c) const {
  const char *keys = Keys();
#if defined(__SSE2__)
  const __m128i bound = _mm_set1_epi8(c); // compares as signed bytes
  for (size_t group = 0; group < size; group += ChildIndex::kGroup) {
    const __m128i lanes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + group));
    const unsigned live = LiveLanes(size, group);
    const unsigned below =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(lanes, bound))) &
        live;
    if (below != live) {
      return group + static_cast<size_t>(__builtin_ctz(~below));
    }
  }
  return size;
#else
  size_t rank = 0;
  while (rank < size && ByteLess(keys[rank], c)) {
    ++rank;
  }
  return rank;
#endif
}

void ChildIndex::Insert(char c, CStringTreeNode *child) {
  assert(!Full() && Find(c) == nullptr);
  const size_t at = Rank(c);
  char *keys = Keys();
  CStringTreeNode **children = Children();
  std::memmove(keys + at + 1, keys + at, size - at);
  std::memmove(children + at + 1, children + at,
               (size - at) * sizeof(CStringTreeNode *));
  keys[at] = c;
  children[at] = child;
  ++size;
}

void ChildIndex::Erase(char c) {
  const size_t at = Position(c);
  assert(at < size && Keys()[at] == c);
  char *keys = Keys();
  CStringTreeNode **children = Children();
  std::memmove(keys + at, keys + at + 1, size - at - 1);
  std::memmove(children + at, children + at + 1,
               (size - at - 1) * sizeof(CStringTreeNode *));
  --size;
  keys[size] = 0;
}

} // namespace stringtree::detail
