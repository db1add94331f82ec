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
  const uint64_t h = XXH3_64bits(tail.data(), tail.size());
  return h != 0 ? h : 1; // 0 marks a free slot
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

LabelPool::LabelPool(size_t tails) {
  size_t n = kFewestSlots;
  while (n < kMostSlots && n < 2 * tails) {
    n *= 2;
  }
  slots.resize(n);
}

LabelPool::Slot *LabelPool::Find(uint64_t hash, bool insert) {
  const size_t mask = slots.size() - 1;
  for (size_t k = 0; k <= kProbes; ++k) {
    Slot &slot = slots[(hash + k) & mask];
    if (slot.hash == hash) {
      return &slot;
    }
    if (slot.hash == 0) {
      if (!insert) {
        return nullptr;
      }
      slot.hash = hash;
      return &slot;
    }
  }
  return nullptr;
}

const LabelPool::Slot *LabelPool::Find(uint64_t hash) const {
  return const_cast<LabelPool *>(this)->Find(hash, false);
}

void LabelPool::Count(std::string_view tail) {
  if (tail.size() < kShortest) {
    return;
  }
  if (Slot *slot = Find(HashOf(tail), true)) {
    slot->count += slot->count != UINT32_MAX ? 1 : 0;
  }
}

void LabelPool::Collect(std::string_view tail) {
  if (tail.size() < kShortest) {
    return;
  }
  Slot *slot = Find(HashOf(tail), false);
  if (slot == nullptr || slot->count < 2 || slot->kept) {
    return;
  }
  slot->kept = true;
  candidates.push_back({slot, kept.size(), tail.size()});
  kept.insert(kept.end(), tail.begin(), tail.end());
}

void LabelPool::Place() {
  // Most counted first; equal counts in the order they were first seen, so
  // that the same tree gives the same file.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Kept &a, const Kept &b) {
                     return a.slot->count > b.slot->count;
                   });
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
  const Slot *slot = Find(HashOf(tail));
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
