#include "tree/file/LabelPool.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace stringtree::detail {

namespace {

constexpr size_t kFewestSlots = size_t{1} << 10;
constexpr size_t kMostSlots = size_t{1} << 20;
constexpr size_t kProbes = 16; // slots tried after a tail's own

uint64_t HashOf(std::string_view tail) {
  return XXH3_64bits(tail.data(), tail.size());
}
uint32_t TagOf(uint64_t hash) {
  return static_cast<uint32_t>(hash >> 32) | 1; // 0 marks a free slot
}

// The bytes of a varint holding v.
size_t VarintLength(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

} // namespace

LabelPool::LabelPool(size_t tails) { slots.resize(Slots(tails)); }

size_t LabelPool::Slots(size_t tails) {
  size_t n = kFewestSlots;
  while (n < kMostSlots && n < 2 * tails) {
    n *= 2;
  }
  return n;
}

LabelPool::Slot *LabelPool::Find(uint64_t hash, bool insert) {
  const size_t mask = slots.size() - 1;
  const uint32_t tag = TagOf(hash);
  for (size_t k = 0; k <= kProbes; ++k) {
    Slot &slot = slots[(hash + k) & mask];
    if (slot.tag == tag) {
      return &slot;
    }
    if (slot.tag == 0) {
      if (!insert) {
        return nullptr;
      }
      slot.tag = tag;
      slot.first = seen++;
      return &slot;
    }
  }
  return nullptr;
}

const LabelPool::Slot *LabelPool::Find(uint64_t hash) const {
  return const_cast<LabelPool *>(this)->Find(hash, false);
}

uint64_t LabelPool::Hash(std::string_view tail) { return HashOf(tail); }

void LabelPool::Count(std::string_view tail) {
  if (tail.size() >= kShortest) {
    Count(HashOf(tail), tail);
  }
}

void LabelPool::Count(uint64_t hash, std::string_view tail) {
  Slot *slot = Find(hash, true);
  if (slot == nullptr || slot->count == UINT32_MAX) {
    return;
  }
  if (++slot->count == 2) {
    candidates.push_back({slot, static_cast<size_t>(hash & (slots.size() - 1)),
                          kept.size(), tail.size()});
    kept.insert(kept.end(), tail.begin(), tail.end());
  }
}

void LabelPool::Place() {
  // Most counted first; equal counts in the order they were first seen, so
  // that the same tree gives the same file.
  std::sort(
      candidates.begin(), candidates.end(), [](const Kept &a, const Kept &b) {
        return a.slot->count != b.slot->count ? a.slot->count > b.slot->count
                                              : a.slot->first < b.slot->first;
      });
  placedBits.assign(slots.size() / 64, 0);
  for (const Kept &c : candidates) {
    // Pooled, each occurrence holds a reference instead of the tail, and
    // the pool holds the tail once.
    const uint64_t count = c.slot->count;
    const uint64_t saved = count * c.length;
    const uint64_t spent = count * VarintLength(pool.size()) + c.length;
    if (saved <= spent || pool.size() + c.length >= UINT32_MAX) {
      continue;
    }
    c.slot->placed = static_cast<uint32_t>(pool.size()) + 1;
    placedBits[c.home / 64] |= uint64_t{1} << (c.home % 64);
    pool.insert(pool.end(), kept.begin() + static_cast<std::ptrdiff_t>(c.at),
                kept.begin() + static_cast<std::ptrdiff_t>(c.at + c.length));
  }
  candidates = {};
  kept = {};
}

std::optional<uint32_t> LabelPool::Reference(std::string_view tail) const {
  if (tail.size() < kShortest) {
    return std::nullopt;
  }
  const uint64_t hash = HashOf(tail);
  const size_t bit = hash & (slots.size() - 1);
  if ((placedBits[bit / 64] >> (bit % 64) & 1) == 0) {
    return std::nullopt;
  }
  const Slot *slot = Find(hash);
  if (slot == nullptr || slot->placed == 0) {
    return std::nullopt;
  }
  // Another tail of the same hash may hold the slot: the bytes must match.
  const uint32_t at = slot->placed - 1;
  if (tail.size() <= pool.size() - at &&
      std::memcmp(pool.data() + at, tail.data(), tail.size()) == 0) {
    return at;
  }
  return std::nullopt;
}

} // namespace stringtree::detail
