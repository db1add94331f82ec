// The label store: the bytes of every label, carved from large chunks in
// size classes 4 bytes apart (8, 12, ... 256), with a free list per class for
// reuse. Labels too
// long for a class get a heap request of their own. Chunks go back to the
// heap on Purge and destruction.
//
// A label is a NUL-terminated copy pointed to by its node's `label`. In
// front of it stand a flag byte and, for a label made with an index slot,
// the pointer to its node's child index:
//
//   plain:          [flags][ t  e  x  t \0 ]
//                           ^ label
//   with a slot:    [ChildIndex *][flags][ t  e  x  t \0 ]
//                                         ^ label
#ifndef STRINGTREE_TREE_DETAIL_LABELSTORE_H
#define STRINGTREE_TREE_DETAIL_LABELSTORE_H

#include <cstddef>
#include <cstring>

namespace stringtree::detail {

struct ChildIndex;

// Whether a label has room in front for its node's child index.
enum class LabelSlot : bool { kNone, kForIndex };

class LabelStore {
public:
  LabelStore() = default;
  ~LabelStore() { ReleaseChunks(); }
  LabelStore(const LabelStore &) = delete;
  LabelStore &operator=(const LabelStore &) = delete;

  // A copy of text[0, length) (no NUL inside), with an empty index slot when
  // asked. Throws std::bad_alloc, changing nothing, when memory runs out.
  char *Make(const char *text, size_t length, LabelSlot slot) {
    char *label = Allocate(length, slot == LabelSlot::kForIndex);
    std::memcpy(label, text, length);
    label[length] = '\0';
    return label;
  }
  // A label that spells head[0, headLength) and then tail[0, tailLength).
  char *Make(const char *head, size_t headLength, const char *tail,
             size_t tailLength, LabelSlot slot) {
    char *label =
        Allocate(headLength + tailLength, slot == LabelSlot::kForIndex);
    std::memcpy(label, head, headLength);
    std::memcpy(label + headLength, tail, tailLength);
    label[headLength + tailLength] = '\0';
    return label;
  }

  // The label's memory becomes free for reuse. Its index must be gone.
  void Release(char *label) noexcept;

  // Returns every chunk to the heap; every label must be released or
  // discarded first.
  void ReleaseChunks() noexcept;

  void swap(LabelStore &other) noexcept;

  // Heap bytes held for labels: whole chunks and long labels.
  size_t BytesHeld() const { return chunkBytes + largeBytes; }

  static bool HasSlot(const char *label) {
    return (label[-1] & kSlotFlag) != 0;
  }
  // The child index in the label's slot, or null (also when it has none).
  static ChildIndex *IndexOf(const char *label) {
    if (!HasSlot(label)) {
      return nullptr;
    }
    ChildIndex *index;
    std::memcpy(&index, label - 1 - sizeof index, sizeof index);
    return index;
  }
  // label must have a slot.
  static void SetIndex(char *label, ChildIndex *index) {
    std::memcpy(label - 1 - sizeof index, &index, sizeof index);
  }

private:
  static constexpr char kSlotFlag = 1;
  static constexpr char kLargeFlag = 2;
  static constexpr size_t kSmallest = 8; // room for a free-list link
  static constexpr size_t kStep = 4;
  static constexpr size_t kLargest = 256;
  static constexpr size_t kClasses = (kLargest - kSmallest) / kStep + 1;
  // Chunks grow from 4 KiB to 32 KiB, so that a small tree holds little and
  // the unused end of the newest chunk stays small.
  static constexpr size_t kFirstChunkBytes = 4 * 1024;
  static constexpr size_t kChunkBytes = 32 * 1024;
  static constexpr size_t kChunkHeader = 16; // the next chunk, aligned

  static size_t PrefixOf(bool withSlot) {
    return withSlot ? 1 + sizeof(ChildIndex *) : 1;
  }
  // Room for a label of length bytes, its flags set; the caller fills it.
  char *Allocate(size_t length, bool withSlot);
  static size_t ClassOf(size_t bytes);
  char *TakeSlot(size_t bytes);
  char *Carve(size_t bytes);

  char *freeSlots[kClasses] = {};
  char *chunks = nullptr; // newest first, linked through their headers
  char *cursor = nullptr; // free space of the newest chunk
  char *chunkEnd = nullptr;
  size_t chunkBytes = 0;
  size_t nextChunkBytes = kFirstChunkBytes;
  size_t largeBytes = 0;
};

} // namespace stringtree::detail

#endif
