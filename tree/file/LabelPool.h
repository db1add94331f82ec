// The label pool of a version 3 file as a writer builds it: a counting pass
// over every tail first (Count), then, as the records are made, a tail that
// is repeated often enough to pay for a reference is put in the pool the
// first time and referred to from then on (Reference).
//
// Memory is bounded whatever the tree: the counts live in a hash table of a
// fixed number of slots, each a tail's 64-bit hash, its count and its place
// in the pool. A tail that finds no free slot near its hash is not counted
// and stays in its record. Two tails of the same hash share a slot; the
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

  // Counts one occurrence of a tail (a label without its first byte).
  void Count(std::string_view tail);
  // The tail's offset in the pool when a reference to it saves bytes over
  // the counted occurrences, putting it there the first time; nullopt when
  // it stays in its record.
  std::optional<uint32_t> Reference(std::string_view tail);
  // The pool's bytes: every pooled tail once.
  const std::vector<unsigned char> &Bytes() const { return pool; }

  // Shorter tails cost no more in their record than a reference does.
  static constexpr size_t kShortest = 4;

private:
  struct Slot {
    uint64_t hash = 0; // 0: free
    uint32_t count = 0;
    uint32_t placed = 0; // 1 + the tail's offset in the pool; 0: not yet
  };
  Slot *Find(uint64_t hash, bool insert);

  std::vector<Slot> slots;
  std::vector<unsigned char> pool;
};

} // namespace stringtree::detail

#endif
