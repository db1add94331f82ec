// The benchmark's peer store: fixed slots of 255 characters, searched from
// the first slot on.
#ifndef STRINGTREE_DRIVER_LINEARSTORE_H
#define STRINGTREE_DRIVER_LINEARSTORE_H

#include <cstdint>

class LinearStore {
public:
  static constexpr int kSlots = 15000;
  static constexpr int kSlotSize = 255;

  enum class Outcome { Stored, Duplicate, Full };

  LinearStore();
  ~LinearStore();
  LinearStore(const LinearStore &) = delete;
  LinearStore &operator=(const LinearStore &) = delete;

  // Compares text with every stored string up to a match; a new string goes
  // into the next free slot. A new string that meets a full store is not
  // stored. A text of kSlotSize bytes or more is stored cut to fit.
  Outcome Insert(const char *text);

  int32_t FillCount() const { return fillCount; }

private:
  void FreeSlots();

  char **slots;
  int32_t fillCount;
};

#endif
