/// \file
/// CStringTreeSnapshot: a tree file (CStringTree::Save, docs/FORMAT.md) mapped
/// read-only and searched where it lies, with no copy and no parse.
///
/// \code
///   CStringTree tree;
///   ... tree.Add(...) ...
///   tree.SaveSnapshot("words.tree");
///   const CStringTreeSnapshot words = CStringTreeSnapshot::Open("words.tree");
///   words.Find("tea");                 // as tree.Find("tea") answered
/// \endcode
///
/// Every answer equals the one the saved tree gave, call for call and in both
/// case modes: counts, values, longest prefixes, prefix walks and ranges, the
/// order of iteration (the saved lists' order) and the bounds (sorted files
/// only). Any number of threads, and any number of processes, may read one
/// snapshot: the pages of the file are shared through the page cache.
///
/// Trust. Open checks the header in constant time: magic, version, flags,
/// size and the header's checksum; Verify() checks every section's checksum
/// and walks every record. Without Verify, a damaged or hostile file never
/// makes a query read outside the mapping, crash or hang: every record a
/// query reads is checked against the byte range its parent gives it, and
/// every step moves forward in the file. The query then gives a wrong answer
/// or throws stringtree::FormatError.
///
/// A file rewritten or truncated in place by another process while it is
/// mapped may end the reader with SIGBUS, which no check can prevent. Write a
/// new file and rename it over the old one (as CStringTree::Save does);
/// readers that open again see the new tree, and those that have it open
/// keep the old one.
#ifndef STRINGTREE_TREE_STRINGTREESNAPSHOT_H
#define STRINGTREE_TREE_STRINGTREESNAPSHOT_H

#include "tree/FormatError.h"
#include "tree/SaveOptions.h"
#include "tree/StringTreeEntry.h"
#include "tree/file/SnapshotNode.h"
#include "tree/search/PathCursor.h"
#include "tree/search/RawVisitor.h"
#include "tree/search/SpanRange.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree {

/// Writes the tree file output of every string of the sorted tree files
/// inputs (of any format version this library reads), as CStringTree::Save
/// writes a tree that holds them: a string's count the sum of its counts
/// (at most INT32_MAX), its value that of the last input that holds it (as
/// Assigns of each input in turn would leave it). Memory does not grow with
/// the files: the inputs are mapped (CStringTreeSnapshot::Open) and walked
/// together, node by node, and the output is written as Save writes one.
///
/// Every input is opened and Verify()'d before anything is written; output
/// is then replaced as Save replaces a file, so it may be one of the inputs
/// and is never left half written. Throws std::invalid_argument for no
/// input or a null output, and for an input saved with sorting off (its
/// what() "<path>: saved with sorting off; ..."): an unsorted file's lists
/// keep the order its strings came in, which no merge can take from its
/// bytes. Throws stringtree::FormatError, its what() beginning with the
/// input's path, for an input that is not a sound tree file, and
/// std::system_error when a file cannot be read or written.
/// options: as CStringTree::Save takes them (SaveOptions::threads walk the
/// inputs at once).
void MergeTreeFiles(const std::vector<std::string> &inputs, const char *output,
                    const SaveOptions &options = {});
/// The same file written to output, as CStringTree::Save(std::ostream &)
/// writes one; a failed stream throws std::system_error.
void MergeTreeFiles(const std::vector<std::string> &inputs,
                    std::ostream &output, const SaveOptions &options = {});

} // namespace stringtree

/// \copydoc StringTreeSnapshot.h
class CStringTreeSnapshot {
public:
  using Entry = stringtree::Entry;
  using EntryRef = stringtree::EntryRef;
  using PrefixMatch = stringtree::PrefixMatch;
  using NearMatch = stringtree::NearMatch;
  using NearOptions = stringtree::NearOptions;

  /// Walks the stored strings in the saved tree's list order, as
  /// CStringTree::const_iterator does: bidirectional, *it an EntryRef that
  /// holds its own text, Text() valid until the iterator moves or goes;
  /// reading end() throws std::out_of_range in every build, as the tree's.
  /// Moving from the snapshot or assigning to it makes its iterators and
  /// ranges stale, whatever file it maps next and wherever that mapping
  /// lies: a library built without NDEBUG stops with an assertion when one
  /// is used, and otherwise it answers as end() does (reading throws
  /// std::out_of_range) rather than read outside the file.
  class const_iterator
      : public stringtree::detail::EntryIterator<const_iterator, Entry,
                                                 EntryRef> {
  public:
    const_iterator() = default;
    std::string_view Text() const;
    int32_t Count() const;
    uint32_t Value() const;
    const_iterator &operator++();
    const_iterator &operator--();
    using EntryIterator::operator++;
    using EntryIterator::operator--;
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.owner == b.owner && a.Position() == b.Position();
    }
    friend bool operator!=(const const_iterator &a, const const_iterator &b) {
      return !(a == b);
    }

  private:
    friend class CStringTreeSnapshot;
    friend class stringtree::detail::ReverseIterator<const_iterator,
                                                     CStringTreeSnapshot>;
    stringtree::detail::SnapshotNode Terminal() const;
    bool Fresh() const; // Maps(), asserted
    // Its owner is still in the open it was made in.
    bool Maps() const {
      return owner != nullptr && owner->generation == generation;
    }
    // Where it stands, and a stale one at the end.
    stringtree::detail::SnapshotNode Position() const {
      return Maps() ? cursor.Terminal() : stringtree::detail::SnapshotNode{};
    }
    // step(cursor, view) over the owner's file; a stale iterator goes to
    // the end instead.
    template <typename Step> const_iterator &TakeStep(Step step);
    // The steps of const_reverse_iterator (PathCursor's).
    void StepBack();
    void StepOn();

    const CStringTreeSnapshot *owner = nullptr;
    uint64_t generation = 0; // the owner's when made
    stringtree::detail::PathCursor<stringtree::detail::SnapshotNode> cursor;
  };
  using iterator = const_iterator;
  /// Walks backwards as CStringTree::const_reverse_iterator does.
  using const_reverse_iterator =
      stringtree::detail::ReverseIterator<const_iterator, CStringTreeSnapshot>;
  using reverse_iterator = const_reverse_iterator;

  /// The strings under a prefix: runs of strings in list order, one for each
  /// place where the prefix ends (two or more only with case ignored).
  using PrefixRangeView =
      stringtree::detail::SpanRange<const_iterator, CStringTreeSnapshot>;

  /// Maps the file at path. Throws std::system_error when it cannot be opened
  /// or mapped, stringtree::FormatError when its header is not sound.
  static CStringTreeSnapshot Open(const char *path);

  /// An empty snapshot, mapping no file (so it can be a member assigned
  /// later from Open). It answers every query as CStringTree(), an empty
  /// tree with sorting on, does, and as a snapshot of that tree's file
  /// does: it reads the same records. A snapshot moved from is left empty
  /// in its own mode, as a tree is. Verify, Describe and Save need a file:
  /// std::logic_error.
  CStringTreeSnapshot() noexcept;

  CStringTreeSnapshot(CStringTreeSnapshot &&other) noexcept;
  CStringTreeSnapshot &operator=(CStringTreeSnapshot &&other) noexcept;
  CStringTreeSnapshot(const CStringTreeSnapshot &) = delete;
  CStringTreeSnapshot &operator=(const CStringTreeSnapshot &) = delete;
  ~CStringTreeSnapshot(); ///< releases the mapping

  /// Checks every checksum and every record; throws stringtree::FormatError
  /// naming the first fault. Linear in the file's size.
  void Verify() const;

  /// Writes the snapshot's tree as a new tree file of this library's format,
  /// as CStringTree::Save does (atomically to a path), with no tree built in
  /// between: the same strings, counts, values, mode and list order. It is
  /// Verify()'d first: a damaged file throws stringtree::FormatError and
  /// nothing is written.
  void Save(const char *path) const;
  /// \copydoc Save(const char *) const
  void Save(std::ostream &stream) const;

  /// The count of text, 0 when it is not stored; with case ignored, the
  /// count of the first stored string, in list order, equal to text.
  int32_t Find(std::string_view text, bool caseSensitive = true) const;
  bool Contains(std::string_view text, bool caseSensitive = true) const {
    return Find(text, caseSensitive) != 0;
  }
  /// The sum of the counts of every stored string equal to text with ASCII
  /// case ignored (at most INT32_MAX).
  int32_t CountIgnoringCase(std::string_view text) const;
  std::optional<uint32_t> Value(std::string_view text) const;
  PrefixMatch LongestPrefixOf(std::string_view text,
                              bool caseSensitive = true) const;
  /// A separator is not a case mode: LongestSegmentPrefixOf takes it.
  PrefixMatch LongestPrefixOf(std::string_view text, char) const = delete;
  /// \copydoc LongestPrefixOf(std::string_view, char) const
  PrefixMatch LongestPrefixOf(std::string_view text,
                              const char *) const = delete;
  /// The longest stored prefix of text that ends at a segment boundary, as
  /// CStringTree::LongestSegmentPrefixOf answers.
  PrefixMatch LongestSegmentPrefixOf(std::string_view text,
                                     char separator) const;

  /// Calls visit(text, length, count) or visit(const Entry &) for each string
  /// that begins with prefix, in list order, until it returns false; false
  /// when it did.
  template <typename Visitor>
  bool ForEachWithPrefix(std::string_view prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    return stringtree::detail::VisitRaw<Entry>(
        visit, [&](stringtree::detail::RawVisitor raw, void *context) {
          return Walk(prefix, caseSensitive, raw, context);
        });
  }
  PrefixRangeView PrefixRange(std::string_view prefix,
                              bool caseSensitive = true) const;

  /// The k strings under prefix with the highest counts, as
  /// CStringTree::TopByCount answers. A file of format version 2 keeps the
  /// largest count and value below each branch, so the search reads only
  /// the records on its way; in a version 1 file it walks the prefix's
  /// strings, keeping the k best. A damaged bound in a file not Verify()'d
  /// may give a wrong answer, never a read outside the file or a hang.
  std::vector<Entry> TopByCount(std::string_view prefix, size_t k) const;
  /// The same by value, as CStringTree::TopByValue.
  std::vector<Entry> TopByValue(std::string_view prefix, size_t k) const;
  /// The strings within maxEdits of text, as CStringTree::Near.
  std::vector<NearMatch> Near(std::string_view text, unsigned maxEdits,
                              NearOptions options = {}) const;
  /// Fuzzy completion, as CStringTree::CompleteNear.
  std::vector<NearMatch> CompleteNear(std::string_view prefix,
                                      unsigned maxEdits, size_t k,
                                      NearOptions options = {}) const;
  /// Suggestions for text, as CStringTree::Suggest.
  std::vector<NearMatch> Suggest(std::string_view text, unsigned maxEdits,
                                 size_t k, NearOptions options = {}) const;
  /// The strings that match pattern, as CStringTree::ForEachMatching.
  template <typename Visitor>
  bool ForEachMatching(std::string_view pattern, Visitor &&visit) const {
    return stringtree::detail::VisitRaw<Entry>(
        visit, [&](stringtree::detail::RawVisitor raw, void *context) {
          return Matching(pattern, raw, context);
        });
  }

  const_iterator begin() const;
  const_iterator end() const {
    const_iterator it;
    it.owner = this;
    it.generation = generation;
    return it;
  }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator::Front(end());
  }
  /// The stored string equal to text, or end().
  const_iterator Locate(std::string_view text) const;
  /// The first string not less (greater) than text in signed byte order; a
  /// file saved with sorting off throws std::logic_error.
  const_iterator LowerBound(std::string_view text) const;
  /// \copydoc LowerBound(std::string_view) const
  const_iterator UpperBound(std::string_view text) const;

  /// What the file's header says.
  struct Section {
    std::string name; ///< "nodes", or "unknown" for a kind this reader skips
    uint32_t kind;
    uint64_t offset, size;
  };
  /// \copydoc Section
  struct Facts {
    uint16_t major, minor; ///< format version
    uint64_t strings, nodes;
    uint32_t longest; ///< the longest string's length
    bool counts, values, sorted;
    uint64_t bytes; ///< of the file
    std::vector<Section> sections;
  };
  /// \copydoc Section
  Facts Describe() const;

  size_t Size() const { return static_cast<size_t>(layout.strings); }
  bool Empty() const { return layout.strings == 0; }
  bool Sorted() const { return layout.sorted; }
  size_t Bytes() const { return size; } ///< of the mapped file

private:
  bool Walk(std::string_view prefix, bool caseSensitive,
            stringtree::detail::RawVisitor visit, void *context) const;
  bool Matching(std::string_view pattern, stringtree::detail::RawVisitor visit,
                void *context) const;

  // The mapping, or an empty tree's records when there is none (size 0).
  const unsigned char *bytes = nullptr;
  size_t size = 0;
  stringtree::detail::SnapshotLayout layout;
  // The open the snapshot is in: every construction and move draws one that
  // no snapshot of the process has had, so an iterator knows its owner's
  // open even when a later one maps a file at the same address.
  uint64_t generation;
};

#endif
