/*
 * Hands out label slots from size-class free lists or by moving a cursor through the current
 * chunk, and takes them back. Free slots and chunks carry their own list links in their first
 * bytes, so the lists need no extra memory. No slot size is recorded: Release works out the class
 * from the text's length, so a label must stay NUL-terminated.
 */
#include "tree/core/LabelStore.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace stringtree::detail {

namespace {

// Slots start at multiples of 4, where a pointer may be misaligned, so links are copied bytewise.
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
  // Length 254 needs 256 bytes and still fits the last class; 255 needs 257 and goes to the heap.
  if (bytes > kLargest) {
    slot = new char[bytes];
    largeBytes += bytes;
    flags = kLargeFlag;
  } else {
    slot = TakeSlot(bytes);
  }
  char *label = slot + 1;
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
  // Carves the full class size, so any later label of the class fits: 13 bytes give class 2, a
  // 16-byte slot.
  return Carve(kSmallest + cls * kStep);
}

char *LabelStore::Carve(size_t bytes) {
  if (static_cast<size_t>(chunkEnd - cursor) < bytes) {
    // Requested before any member changes, so a throw leaves the store as it was.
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
  const size_t bytes = 1 + std::strlen(label) + 1;
  char *slot = label - 1;
  // The flag decides, not the length: DropFront may have shortened a long label below kLargest.
  if ((label[-1] & kLargeFlag) != 0) {
    largeBytes -= bytes;
    delete[] slot;
    return;
  }
  const size_t cls = ClassOf(bytes);
  // The link overwrites the flag byte and the text, so the length is read first.
  StoreLink(slot, freeSlots[cls]);
  freeSlots[cls] = slot;
}

void LabelStore::DropFront(char *label, size_t drop) noexcept {
  const size_t length = std::strlen(label);
  // The ranges may overlap. "insane" with drop 2 moves 5 bytes, "sane" and its NUL.
  std::memmove(label, label + drop, length - drop + 1);
  if ((label[-1] & kLargeFlag) != 0) {
    largeBytes -= drop; // Release takes off what the text then counts
  }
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

// Other's chunks go in front of this store's, its free slots before this
// store's of their class. New labels are carved from whichever chunk has
// more room left; the other's end is not used again.
void LabelStore::Adopt(LabelStore &other) noexcept {
  // other must be a different store, or the list would become a ring.
  if (other.chunks != nullptr) {
    char *last = other.chunks;
    while (LoadLink(last) != nullptr) {
      last = LoadLink(last);
    }
    StoreLink(last, chunks);
    chunks = other.chunks;
  }
  for (size_t cls = 0; cls < kClasses; ++cls) {
    if (char *last = other.freeSlots[cls]) {
      while (LoadLink(last) != nullptr) {
        last = LoadLink(last);
      }
      StoreLink(last, freeSlots[cls]);
      freeSlots[cls] = other.freeSlots[cls];
    }
  }
  if (other.chunkEnd - other.cursor > chunkEnd - cursor) {
    cursor = other.cursor;
    chunkEnd = other.chunkEnd;
  }
  chunkBytes += other.chunkBytes;
  largeBytes += other.largeBytes;
  nextChunkBytes = std::max(nextChunkBytes, other.nextChunkBytes);
  other.chunks = other.cursor = other.chunkEnd = nullptr;
  std::fill(std::begin(other.freeSlots), std::end(other.freeSlots), nullptr);
  other.chunkBytes = other.largeBytes = 0;
  other.nextChunkBytes = kFirstChunkBytes;
}

// Long labels lie outside the chunks, so they and largeBytes are left alone.
void LabelStore::ReleaseChunks() noexcept {
  while (chunks != nullptr) {
    char *older = LoadLink(chunks);
    delete[] chunks;
    chunks = older;
  }
  // Free slots lay inside the chunks just deleted.
  std::fill(std::begin(freeSlots), std::end(freeSlots), nullptr);
  cursor = chunkEnd = nullptr;
  chunkBytes = 0;
  nextChunkBytes = kFirstChunkBytes;
}

} // namespace stringtree::detail
