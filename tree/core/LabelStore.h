// The label store: the bytes of every label longer than a label word holds
// (Node.h), carved from large chunks in size classes 4 bytes apart
// (8, 12, ... 256), with a free list per class for reuse. Labels too long for
// a class get a heap request of their own. Chunks go back to the heap on
// Purge and destruction.
//
// A stored label is a NUL-terminated copy with a flag byte in front:
//
//   [flags][ t  e  x  t \0 ]
//           ^ label
#ifndef STRINGTREE_TREE_CORE_LABELSTORE_H
#define STRINGTREE_TREE_CORE_LABELSTORE_H

#include <cstddef>
#include <cstring>

namespace stringtree::detail {

class LabelStore {
public:
  LabelStore() = default;
  ~LabelStore() { ReleaseChunks(); }
  LabelStore(const LabelStore &) = delete;
  LabelStore &operator=(const LabelStore &) = delete;

  // A label that spells head[0, headLength) and then tail[0, tailLength)
  // (no NUL inside). Throws std::bad_alloc, changing nothing, when memory
  // runs out.
  char *Make(const char *head, size_t headLength, const char *tail = nullptr,
             size_t tailLength = 0) {
    char *label = Allocate(headLength + tailLength);
    std::memcpy(label, head, headLength);
    if (tailLength != 0) {
      std::memcpy(label + headLength, tail, tailLength);
    }
    label[headLength + tailLength] = '\0';
    return label;
  }

  // The label's memory becomes free for reuse.
  void Release(char *label) noexcept;

  // The label loses its first `drop` bytes (fewer than it has) where it
  // stands: its slot keeps its size, and is reused as one of the class its
  // shorter text asks for, which it has room for.
  void DropFront(char *label, size_t drop) noexcept;

  // Returns every chunk to the heap; every label must be released or
  // discarded first.
  void ReleaseChunks() noexcept;

  void swap(LabelStore &other) noexcept;
  // Takes other's chunks, long labels and free slots in, so that other's
  // labels are this store's where they stand; other is left empty. Makes no
  // heap request: one step a chunk and a free slot of other's.
  void Adopt(LabelStore &other) noexcept;

  // Heap bytes held for labels: whole chunks and long labels.
  size_t BytesHeld() const { return chunkBytes + largeBytes; }

private:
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

  // Room for a label of length bytes, its flags set; the caller fills it.
  // Inline for the common case, a slot carved from the newest chunk while
  // its class has none free (every label of a tree being built).
  char *Allocate(size_t length) {
    const size_t bytes = 1 + length + 1;
    if (bytes <= kLargest) {
      const size_t cls = ClassOf(bytes);
      const size_t size = kSmallest + cls * kStep;
      if (freeSlots[cls] == nullptr &&
          static_cast<size_t>(chunkEnd - cursor) >= size) {
        char *slot = cursor;
        cursor += size;
        slot[0] = 0;
        return slot + 1;
      }
    }
    return AllocateElsewhere(length);
  }
  // The rest: a free slot, a new chunk, or a long label's own request.
  char *AllocateElsewhere(size_t length);
  static size_t ClassOf(size_t bytes) {
    return bytes <= kSmallest ? 0 : (bytes - kSmallest + kStep - 1) / kStep;
  }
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
