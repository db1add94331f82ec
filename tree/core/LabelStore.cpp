/*
 * Serves the label requests that the inline path passes on, and takes labels back. A small label
 * reuses a slot of its class or is carved from the newest chunk; a long one gets its own heap
 * block. Release picks the way back from the flag byte and the text's length.
 */
#include "tree/core/LabelStore.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace stringtree::detail {

namespace {

// Slots are spaced in steps of 4 bytes, so a link may be misaligned for a pointer; memcpy allows
// that.
char *LoadLink(const char *slot) {
  char *next;
  std::memcpy(&next, slot, sizeof next);
  return next;
}

void StoreLink(char *slot, char *next) {
  std::memcpy(slot, &next, sizeof next);
}

} // namespace

char *LabelStore::AllocateElsewhere(size_t length) {
  const size_t bytes = 1 + length + 1;
  char *slot;
  char flags = 0;
  if (bytes > kLargest) {
    slot = new char[bytes];
    largeBytes += bytes;
    flags = kLargeFlag;
  } else {
    slot = TakeSlot(bytes);
  }
  char *label = slot + 1;
  // Written after TakeSlot, since a reused slot's first byte still holds part of its link.
  label[-1] = flags;
  return label;
}

// A slot of the class that holds bytes: from its free list, or carved.
char *LabelStore::TakeSlot(size_t bytes) {
  const size_t cls = ClassOf(bytes);
  if (char *slot = freeSlots[cls]) {
    freeSlots[cls] = LoadLink(slot);
    return slot;
  }
  return Carve(kSmallest + cls * kStep);
}

char *LabelStore::Carve(size_t bytes) {
  if (static_cast<size_t>(chunkEnd - cursor) < bytes) {
    // The old chunk's remaining bytes are not carved again.
    char *chunk = new char[nextChunkBytes];
    StoreLink(chunk, chunks);
    chunks = chunk;
    chunkBytes += nextChunkBytes;
    cursor = chunk + kChunkHeader;
    chunkEnd = chunk + nextChunkBytes;
    if (nextChunkBytes < kChunkBytes) {
      nextChunkBytes *= 2;
    }
  }
  char *slot = cursor;
  cursor += bytes;
  return slot;
}

void LabelStore::Release(char *label) noexcept {
  // The text must still have its original length: 7 characters give 9 bytes, class 1, a 12-byte
  // slot.
  const size_t bytes = 1 + std::strlen(label) + 1;
  char *slot = label - 1;
  if ((label[-1] & kLargeFlag) != 0) {
    largeBytes -= bytes;
    delete[] slot;
    return;
  }
  const size_t cls = ClassOf(bytes);
  StoreLink(slot, freeSlots[cls]);
  freeSlots[cls] = slot;
}

void LabelStore::swap(LabelStore &other) noexcept {
  std::swap(freeSlots, other.freeSlots);
  std::swap(chunks, other.chunks);
  std::swap(cursor, other.cursor);
  std::swap(chunkEnd, other.chunkEnd);
  std::swap(chunkBytes, other.chunkBytes);
  std::swap(nextChunkBytes, other.nextChunkBytes);
  std::swap(largeBytes, other.largeBytes);
}

void LabelStore::ReleaseChunks() noexcept {
  while (chunks != nullptr) {
    char *older = LoadLink(chunks);
    delete[] chunks;
    chunks = older;
  }
  // These lists point into the deleted chunks; largeBytes stays, as long labels live outside them.
  std::fill(std::begin(freeSlots), std::end(freeSlots), nullptr);
  cursor = chunkEnd = nullptr;
  chunkBytes = 0;
  nextChunkBytes = kFirstChunkBytes;
}

} // namespace stringtree::detail
