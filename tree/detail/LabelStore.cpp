/*
 * Copies label text into slots that come from a per-class free list or the newest chunk, or from a
 * heap request when too long. The flag byte in front of the text records which, so Release can
 * undo Make from the pointer alone. Released slots and chunks are linked through their own first
 * bytes.
 */
#include "tree/detail/LabelStore.h"

#include <algorithm>
#include <iterator>

namespace stringtree::detail {

namespace {

size_t ClassOf(size_t bytes) { return (bytes - 1) / 8; }

// Copied bytewise, since a slot need not be aligned for a pointer.
char *LoadLink(const char *slot) {
  char *next;
  std::memcpy(&next, slot, sizeof next);
  return next;
}

void StoreLink(char *slot, char *next) {
  std::memcpy(slot, &next, sizeof next);
}

} // namespace

char *LabelStore::Make(const char *head, size_t headLength, const char *tail,
                       size_t tailLength, bool withSlot) {
  const size_t length = headLength + tailLength;
  const size_t prefix = PrefixOf(withSlot);
  const size_t bytes = prefix + length + 1;
  char *slot;
  char flags = withSlot ? kSlotFlag : 0;
  if (bytes > kClasses * kStep) {
    slot = new char[bytes];
    largeBytes += bytes;
    flags |= kLargeFlag;
  } else {
    slot = TakeSlot(bytes);
  }
  if (withSlot) {
    std::memset(slot, 0, sizeof(ChildIndex *));
  }
  char *label = slot + prefix;
  label[-1] = flags;
  std::memcpy(label, head, headLength);
  std::memcpy(label + headLength, tail, tailLength);
  label[length] = '\0';
  return label;
}

// A slot of the class that holds bytes: from its free list, or carved.
char *LabelStore::TakeSlot(size_t bytes) {
  const size_t cls = ClassOf(bytes);
  if (char *slot = freeSlots[cls]) {
    freeSlots[cls] = LoadLink(slot);
    return slot;
  }
  return Carve((cls + 1) * kStep);
}

char *LabelStore::Carve(size_t bytes) {
  if (static_cast<size_t>(chunkEnd - cursor) < bytes) {
    // Requested before any member changes, so a throw leaves the store intact. The old chunk's
    // unused end stays idle until ReleaseChunks.
    char *chunk = new char[kChunkBytes];
    StoreLink(chunk, chunks);
    chunks = chunk;
    ++chunkCount;
    cursor = chunk + kChunkHeader;
    chunkEnd = chunk + kChunkBytes;
  }
  char *slot = cursor;
  cursor += bytes;
  return slot;
}

void LabelStore::Release(char *label) noexcept {
  const bool withSlot = HasSlot(label);
  const size_t prefix = PrefixOf(withSlot);
  // The size is measured again from the text, so a label must keep its length: "abc" with an
  // 8-byte index slot gives 9 + 3 + 1 = 13.
  const size_t bytes = prefix + std::strlen(label) + 1;
  char *slot = label - prefix;
  if ((label[-1] & kLargeFlag) != 0) {
    largeBytes -= bytes;
    delete[] slot;
    return;
  }
  const size_t cls = ClassOf(bytes);
  StoreLink(slot, freeSlots[cls]);
  freeSlots[cls] = slot;
}

// Cheaper than Release before ReleaseChunks: labels inside chunks need no work.
void LabelStore::Discard(char *label) noexcept {
  if ((label[-1] & kLargeFlag) != 0) {
    Release(label);
  }
}

void LabelStore::ReleaseChunks() noexcept {
  while (chunks != nullptr) {
    char *older = LoadLink(chunks);
    delete[] chunks;
    chunks = older;
  }
  // These lists point into the deleted chunks.
  std::fill(std::begin(freeSlots), std::end(freeSlots), nullptr);
  cursor = chunkEnd = nullptr;
  chunkCount = 0;
}

} // namespace stringtree::detail
