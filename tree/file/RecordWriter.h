// The records of a tree file as the writer makes them, last first, and
// the file's header (FileWriter.cpp): the walks over a view that call them
// are in RecordWalk.h.
#ifndef STRINGTREE_TREE_FILE_RECORDWRITER_H
#define STRINGTREE_TREE_FILE_RECORDWRITER_H

#include "tree/file/FileConstants.h"
#include "tree/file/FileSpace.h"
#include "tree/file/LabelPool.h"
#include "tree/file/PackedRecord.h"
#include "tree/file/PlainRecord.h"
#include "tree/search/Match.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace stringtree::detail {

// Takes the file's bytes in file order, a run at a time; throws to stop.
using ByteSink = std::function<void(const unsigned char *bytes, size_t n)>;

// A child whose subtree has been put; its parent's record points at it.
struct WrittenChild {
  uint64_t mark;  // the records' length, from the back, where it starts
  char first;     // its label's first byte, 0 for an end marker
  bool leaf;      // a leaf, or an end marker (which has no record)
  int32_t count;  // a terminal's count and value (an end marker's are in its
  uint32_t value; // parent's record); a branch's bounds
};

// The file version to write: the current one, 3, or an older one this
// library still reads, for tests of those files: version 2, or version 1,
// which has no bounds.
enum class FileVersion { kVersion3, kVersion2, kVersion1 };

// The records of one file, put last first: measured on the first walk,
// written on the second through a chunk that fills from its back and goes
// to its place in the file when full.
class RecordWriter {
public:
  // flags: file::kSorted (counts and values by AddFlags); tails: about how
  // many labels the tree holds, for the label pool's table.
  RecordWriter(uint32_t flags, FileVersion version, size_t tails);
  // A lane of main's for a thread that puts parts of the same file: it
  // shares main's flags and label pool, which must be placed, and measures
  // or writes as main does now.
  struct Lane {};
  RecordWriter(const RecordWriter &main, Lane);
  ~RecordWriter();
  RecordWriter(const RecordWriter &) = delete;
  RecordWriter &operator=(const RecordWriter &) = delete;

  // Whether the file has a label pool: then every label is seen by the
  // pool's pass first (LabelPool.h): counted, then the pool placed.
  bool Pools() const { return version == FileVersion::kVersion3; }
  // Before the first record: file::kCounts, kValues.
  void AddFlags(uint32_t more) { flags |= more; }
  void CountLabel(std::string_view label);
  // CountLabel for a label's tail of at least LabelPool::kShortest bytes,
  // hashed (LabelPool::Hash) by another thread; and a hint that it comes.
  void CountTail(uint64_t hash, std::string_view tail);
  void PrefetchTail(uint64_t hash) const;
  void PlaceLabels();

  // After the first walk: the file's size is now known; the second walk
  // writes into space, which must outlive the writer's use of it.
  void StartWriting(FileSpace &space);

  // A leaf's record, in front of those put so far.
  WrittenChild PutLeaf(std::string_view label, int32_t count, uint32_t value);
  // A branch's record (the root's has an empty label); children is its list
  // from its last child to its first. Its bounds are the children's largest.
  WrittenChild PutBranch(std::string_view label, const WrittenChild *children,
                         size_t n);
  // The records' length put so far, from the back.
  uint64_t Mark() const;
  // Leaves the next n bytes to a part another lane puts.
  void SkipRecords(uint64_t n);
  // A lane's next part begins `start` bytes from the records' back (0 while
  // measuring: each part is measured on its own).
  void StartPart(uint64_t start);
  // A lane's last part is put: what it holds goes to its place.
  void EndLane();
  // After the second walk: the records' checksum, the label section and
  // the header, which make the file whole.
  void Finish(uint64_t strings, uint64_t nodes, uint64_t longest);

private:
  class Records;
  const std::vector<unsigned char> &Labels() const;
  // Puts the record encode(out) makes: counted while measuring, else kept.
  template <typename Encode> void Put(const Encode &encode);

  std::unique_ptr<Records> records;
  std::unique_ptr<LabelPool> ownPool; // a lane has none: it uses main's
  LabelPool *pool = nullptr;
  uint32_t flags;
  FileVersion version;
};

// The bytes of a node's label, in scratch when the view must copy them; an
// empty view for the root and end markers.
inline std::string_view LabelBytes(const char *label, std::string &) {
  return label ? std::string_view(label) : std::string_view();
}
template <typename Label>
std::string_view LabelBytes(const Label &label, std::string &scratch) {
  scratch.clear();
  if (label) {
    AppendLabel(scratch, label);
  }
  return scratch;
}

} // namespace stringtree::detail

#endif
