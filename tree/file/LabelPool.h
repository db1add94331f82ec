// The label pool of a version 3 file as a writer builds it, in one pass
// over the tree's tails and a placing: Count counts each tail and keeps a
// copy of it the second time it is seen; Place puts the copies in the pool,
// the most often referred to first (equal counts in the order first seen),
// so that theirs are the shortest references. As the records are made,
// Reference gives a pooled tail's offset.
//
// Memory is bounded whatever the tree: the counts live in a hash table of a
// fixed number of slots (16 bytes each), each the high half of a tail's
// 64-bit hash (the low half picks the slot), its count and its place in the
// pool. A tail that finds no free slot near its hash is not counted and
// stays in its record. Two tails of the same hash share a slot; the
// pool's bytes are compared before a reference is given, so only the first
// of them is pooled.
#ifndef STRINGTREE_TREE_FILE_LABELPOOL_H
#define STRINGTREE_TREE_FILE_LABELPOOL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace stringtree::detail {

class LabelPool {
public:
  // A table of about two slots a tail for up to `tails` tails, between 2^10
  // and 2^20 slots (16 MB).
  explicit LabelPool(size_t tails);
  // The table's slots for that many tails.
  static size_t Slots(size_t tails);

  // Counts one occurrence of a tail (a label without its first byte), and
  // keeps a copy of a tail seen twice.
  void Count(std::string_view tail);
  // The same for a tail of at least kShortest bytes whose Hash is known.
  void Count(uint64_t hash, std::string_view tail);
  static uint64_t Hash(std::string_view tail);
  // Hints that the tail of that hash will be counted soon.
  void Prefetch(uint64_t hash) const {
    __builtin_prefetch(&slots[hash & (slots.size() - 1)]);
  }
  // Puts the kept tails in the pool, most counted first, those whose
  // references save bytes over their occurrences; frees the copies.
  void Place();
  // The tail's offset in the pool, nullopt when it stays in its record.
  std::optional<uint32_t> Reference(std::string_view tail) const;
  // The pool's bytes: every pooled tail once.
  const std::vector<unsigned char> &Bytes() const { return pool; }

  // Shorter tails cost no more in their record than a reference does.
  static constexpr size_t kShortest = 4;

private:
  struct Slot {
    uint32_t tag = 0; // the hash's high half, never 0; 0: free
    uint32_t count = 0;
    uint32_t placed = 0; // 1 + the tail's offset in the pool; 0: not yet
    uint32_t first = 0;  // the slot's place in the order tails were seen
  };
  // A copy Count keeps: the tail's bytes in `kept`.
  struct Kept {
    Slot *slot;
    size_t home; // the slot its hash picks, which it may lie past
    size_t at, length;
  };
  Slot *Find(uint64_t hash, bool insert);
  const Slot *Find(uint64_t hash) const;

  std::vector<Slot> slots;
  // A bit a slot, set where a placed tail's hash lands: most tails are not
  // pooled, and this 1/192 of the table tells so without reading a slot.
  std::vector<uint64_t> placedBits;
  uint32_t seen = 0; // slots taken so far
  std::vector<Kept> candidates;
  std::vector<unsigned char> kept;
  std::vector<unsigned char> pool;
};

} // namespace stringtree::detail

#endif
