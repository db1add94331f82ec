/*
 * Keeps strings in preallocated slots, filled in order and searched linearly, with fillCount
 * marking the end of the used ones.
 */
#include "driver/LinearStore.h"

#include <cstring>

// The trailing () nulls every pointer, so FreeSlots can run after a failed allocation partway.
LinearStore::LinearStore() : slots(new char *[kSlots]()), fillCount(0) {
  try {
    for (int slot = 0; slot < kSlots; ++slot) {
      slots[slot] = new char[kSlotSize];
    }
  } catch (...) {
    FreeSlots();
    throw;
  }
}

LinearStore::~LinearStore() { FreeSlots(); }

void LinearStore::FreeSlots() {
  for (int slot = 0; slot < kSlots; ++slot) {
    delete[] slots[slot];
  }
  delete[] slots;
}

LinearStore::Outcome LinearStore::Insert(const char *text) {
  for (int32_t slot = 0; slot < fillCount; ++slot) {
    if (std::strcmp(slots[slot], text) == 0) {
      return Outcome::Duplicate;
    }
  }
  // Tested after the search, so a full store still recognises duplicates.
  if (fillCount == kSlots) {
    return Outcome::Full;
  }
  char *slot = slots[fillCount++];
  std::strncpy(slot, text, kSlotSize - 1);
  slot[kSlotSize - 1] = '\0';
  return Outcome::Stored;
}
