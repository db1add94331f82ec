/// \file
/// CStringTree: a compressed trie (radix tree) of NUL-terminated 8-bit strings
/// that counts how often each string was added.
///
/// Strings that share a beginning share the nodes that spell it. Every node
/// below the root carries a non-empty label; a string is spelled by the labels
/// on a path down from the root. A stored string ends either at a leaf or at an
/// end marker, a child without a label (an end marker under the root stores the
/// empty string).
///
/// Node shapes, for the strings "in", "int" and "into" with sorting on:
///
/// \code{.unparsed}
///   +-<NULL>            root: no label, never a result
///     +-in              labelled node with children
///       +-<NULL>        end marker: "in" is stored
///       +-t
///         +-<NULL>      end marker: "int" is stored
///         +-o           leaf: "into" is stored
/// \endcode
///
/// The labels of siblings begin with distinct bytes and a node has at most one
/// end marker. With sorting on, every child list holds its end marker first and
/// then its labelled children in ascending order of their first byte taken as
/// a signed 8-bit value (bytes 0x80..0xFF before 0x01..0x7F). With sorting off,
/// each new child goes to the front of its parent's list.
///
/// Memory: nodes come from the tree's own pool and label bytes from its own
/// label store, both taken from the heap in large pieces and given back only
/// on Purge and destruction; a removed string's node and label are reused by
/// later insertions. A label of more than about 250 bytes, and the index of a
/// long child list, are heap requests of their own, freed when they go. The
/// index holds the list's first bytes, so that an exact lookup does not walk
/// it. Memory() tells what the tree holds.
///
/// Costs: Add, Tally, Find, Remove, SetValue and Value follow one path down,
/// each level a child lookup and a label compare; the caseless searches may
/// try two paths a level (and with sorting off walk the lists). An iterator
/// step climbs and descends at most the depth of the tree, each level one child
/// lookup with sorting on; with sorting off, a step back and a last child
/// walk the list. Walks and dumps cost the size of what they visit.
///
/// Errors: a failed heap request throws std::bad_alloc out of the operation
/// that made it. Add, Tally, Assign, Remove, RemovePrefix, Erase(it), Compact
/// and copy assignment then leave the tree's strings, counts, values and node
/// shapes as they were and leak nothing, and Merge both trees'; Erase(first,
/// last) erases one string at a time, so the strings before the one that failed
/// are gone; SetSorting, SetValue, Purge, swap and moves make no heap request.
/// A misuse that one compare shows is refused in every build: a read of end()
/// throws std::out_of_range, another tree's iterator given to Erase or SetValue
/// std::invalid_argument, as CStringTreeSnapshot's do; so is a reversed range
/// given to Erase(first, last), before anything is removed.
///
/// Threads: the const operations write nothing, so any number of threads may
/// read one tree at once while no thread changes it. A change needs the tree
/// to itself: the pool's own lock keeps only the pool's lists whole, it does
/// not make changes from several threads safe. No operation recurses
/// once per tree level: the stack they use does not grow with the depth of
/// the tree.
#ifndef STRINGTREE_TREE_STRINGTREE_H
#define STRINGTREE_TREE_STRINGTREE_H

#include "tree/SaveOptions.h"
#include "tree/StringTreeEntry.h"
#include "tree/core/TreeCore.h"
#include "tree/search/PathCursor.h"
#include "tree/search/RawVisitor.h"
#include "tree/search/SpanRange.h"
#include "tree/support/NoNul.h"

#include <cassert>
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
class SpilledRuns; // SpilledRuns.h
} // namespace stringtree

/// \copydoc StringTree.h
class CStringTree {
public:
  /// One stored string with its count and value (StringTreeEntry.h).
  using Entry = stringtree::Entry;
  /// A stored string as *it reads it, holding its own text (StringTreeEntry.h).
  using EntryRef = stringtree::EntryRef;

  /// Walks the stored strings in list order: ascending signed byte order with
  /// sorting on, the raw dump's order otherwise. Bidirectional, with a value
  /// for its reference: *it is an EntryRef that holds its own text (a
  /// std::string_view of it), so std::reverse_iterator, *it++, std::prev and
  /// the standard algorithms work with it, and it converts to an Entry (the
  /// value_type) where one is asked for; code that needs a real reference
  /// into the container must copy. Text(), Count() and Value() read the same
  /// without a copy, the text valid until the iterator moves or goes. Reading
  /// end() (*it, it->, Text(), Count(), Value()) throws std::out_of_range in
  /// every build. Paths up to 16 levels and texts up to 64 bytes are kept
  /// inside the iterator, with no heap request; a copy copies only the path
  /// in use.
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
      return Same(a, b);
    }
    friend bool operator!=(const const_iterator &a, const const_iterator &b) {
      return !Same(a, b);
    }

  private:
    friend class CStringTree;
    friend struct stringtree::detail::TreeHook;
    // Iterators of one tree compare by the string they stand at; a stale one
    // cannot be compared.
    static bool Same(const const_iterator &a, const const_iterator &b) {
      assert((a.core == nullptr || a.stamp == a.core->Stamp()) &&
             (b.core == nullptr || b.stamp == b.core->Stamp()) &&
             "CStringTree: iterator compared after the tree changed");
      return a.core == b.core && a.cursor.Terminal() == b.cursor.Terminal();
    }
    friend class stringtree::detail::ReverseIterator<const_iterator,
                                                     CStringTree>;
    // Checks that it is fresh (with assertions) and not at end().
    const CStringTreeNode *Terminal() const;
    // The steps of const_reverse_iterator (PathCursor's).
    void StepBack();
    void StepOn();

    const stringtree::detail::TreeCore *core = nullptr;
    uint64_t stamp = 0; // the tree's when the iterator was made
    stringtree::detail::PathCursor<const CStringTreeNode *> cursor;
  };
  using iterator = const_iterator;

  /// The strings under a prefix, for a range-for.
  using PrefixRangeView =
      stringtree::detail::SpanRange<const_iterator, CStringTree>;

  /// The longest stored prefix of a text: length, count and value.
  using PrefixMatch = stringtree::PrefixMatch;
  /// A string within a few edits of a text, and how edits are counted.
  using NearMatch = stringtree::NearMatch;
  /// \copydoc stringtree::NearOptions
  using NearOptions = stringtree::NearOptions;

  CStringTree() : CStringTree(true) {} ///< an empty tree with sorting on
  explicit CStringTree(bool sorting) : core(sorting) {}
  /// A deep copy: the same mode, list order (so the same dumps), counts and
  /// values, in time linear in the tree. On std::bad_alloc the target is left
  /// as it was.
  CStringTree(const CStringTree &other);
  /// \copydoc CStringTree(const CStringTree &)
  CStringTree &operator=(const CStringTree &other);
  /// The moved-from tree is empty, keeps its own mode and stays usable. Moves
  /// make no heap request and never throw, so standard containers move trees
  /// rather than copy them.
  CStringTree(CStringTree &&other) noexcept : core(other.core.Sorted()) {
    core.swap(other.core);
  }
  /// \copydoc CStringTree(CStringTree &&)
  CStringTree &operator=(CStringTree &&other) noexcept;
  void swap(CStringTree &other) noexcept { core.swap(other.core); }
  friend void swap(CStringTree &a, CStringTree &b) noexcept { a.swap(b); }

  /// Sets the ordering of later insertions. Switching sorting on over a tree
  /// that holds strings first puts every child list into sorted order, so the
  /// sorted descent stays exact; switching it off changes no list.
  void SetSorting(bool sorting) { core.SetSorting(sorting); }
  bool Sorted() const { return core.Sorted(); } ///< sorting on

  /// Empties the tree and returns the memory it holds to the heap. The root
  /// node stays the same node; the sorting mode is kept.
  void Purge() { core.Purge(); }
  /// Rebuilds the tree as a copy does, each child list's nodes side by side
  /// and the pieces freed by removals given back: lookups in a tree filled
  /// in random order touch fewer cache lines (on a word list, about a third
  /// less time). Call it after a bulk load. The strings, counts, values,
  /// mode and list order stay, so the dumps do. Needs room for a second
  /// tree while it runs; on std::bad_alloc the tree is left as it was.
  void Compact();

  /// Stores text, or counts one more occurrence of it. True when the string was
  /// not stored before; false for a repeat and for a null text. A count stops
  /// at INT32_MAX. A view that holds a NUL byte cannot be stored: it throws
  /// std::invalid_argument and changes nothing (so do the other view calls).
  bool Add(const char *text) {
    return text != nullptr &&
           core.Add(text, stringtree::detail::TreeCore::Nul::kHoldsNone);
  }
  /// \copydoc Add(const char *)
  bool Add(std::string_view text) { return core.Add(text); }
  /// Adds text as Add does and returns its count after the add (1 when it
  /// is new), in one walk: Find then Add without the second descent.
  int32_t Tally(std::string_view text) { return core.Tally(text); }
  /// Adds n occurrences of text in one walk, as n Tallies would leave it
  /// (the count stops at INT32_MAX), and returns its count after: a string
  /// with a weight, such as a word and its frequency, takes one call. An n
  /// of 0 or below is std::invalid_argument, and nothing changes.
  int32_t Tally(std::string_view text, int32_t n);
  /// Stores text if it is not stored (count 1) and sets its value, in one
  /// walk: a table of routes or ids is built in one pass. A stored string
  /// keeps its count. True when text was new.
  bool Assign(std::string_view text, uint32_t value) {
    return core.Assign(text, value);
  }

  /// Adds every string of other to this tree: a string both hold gets the
  /// sum of the two counts (stopping at INT32_MAX, as Tally's do) and
  /// other's value, as insert_or_assign would set it; a string only other
  /// holds keeps its count and value. This tree keeps its sorting mode: a
  /// sorted tree stays sorted, and the ranked lookups' bounds stay right.
  /// other is left empty, with its mode, and usable. Merging a tree into
  /// itself changes nothing. Iterators of both trees become stale.
  ///
  /// No string is copied: this tree takes other's pool blocks and label
  /// storage in, and links every subtree of other that no child here
  /// begins like where it stands. Time: the part of other that overlaps
  /// this tree (each of its nodes there a child lookup and a label compare,
  /// twice), a step for each pool block of the two trees and for each free
  /// record of other's, and, when this tree is sorted and other is not, one
  /// for each of other's pool records (its lists are sorted in place). Memory:
  /// this tree's pool then holds other's blocks too, with the nodes freed from
  /// the overlapping part among its free records for later insertions
  /// (Compact gives them back); only splits and leaves that gain children take
  /// new nodes. Every heap request (those nodes, a head label too long for a
  /// label word, a long list's index, the walk's stack) is made before anything
  /// changes, so on std::bad_alloc both trees are left as they were.
  void Merge(CStringTree &&other) { core.Merge(other.core); }

  /// The number of times text was added, 0 when it is not stored or null. With
  /// caseSensitive false, ASCII letters match either case; among several
  /// matching paths the first one in list order that leads to a result counts.
  /// Its cost grows with the number of stored case variants of text.
  ///
  /// Calls with a const char * form (Add, Find, Remove, ForEachWithPrefix)
  /// take a null pointer as documented there. The others take only a view:
  /// a null const char * turned into a std::string_view is the caller's
  /// error there, as it is for std::string_view itself.
  int32_t Find(const char *text, bool caseSensitive = true) const {
    return text != nullptr ? core.Count(text, caseSensitive) : 0;
  }
  /// \copydoc Find(const char *, bool) const
  int32_t Find(std::string_view text, bool caseSensitive = true) const {
    return stringtree::detail::NoNulIfMissed(core.Count(text, caseSensitive),
                                             text, "CStringTree");
  }

  bool Contains(std::string_view text, bool caseSensitive = true) const {
    return Find(text, caseSensitive) != 0;
  }

  /// The sum of the counts of every stored string equal to text when ASCII
  /// case is ignored.
  int32_t CountIgnoringCase(std::string_view text) const {
    return stringtree::detail::NoNulIfMissed(core.CountIgnoringCase(text), text,
                                             "CStringTree");
  }

  /// The longest stored string that is a prefix of text: its length, count
  /// and value (count 0 when there is none). With case ignored, the first such
  /// path in list order among the longest.
  PrefixMatch LongestPrefixOf(std::string_view text,
                              bool caseSensitive = true) const {
    const auto match = core.LongestPrefixOf(
        stringtree::detail::NoNul(text, "CStringTree"), caseSensitive);
    return {match.length, match.count, match.value};
  }
  /// A separator is not a case mode: LongestSegmentPrefixOf takes it.
  PrefixMatch LongestPrefixOf(std::string_view text, char) const = delete;
  /// \copydoc LongestPrefixOf(std::string_view, char) const
  PrefixMatch LongestPrefixOf(std::string_view text,
                              const char *) const = delete;

  /// Routing by segments: the longest stored string that is a prefix of text
  /// ending at a segment boundary: the whole text, followed in text by
  /// separator, or itself ending in separator. Its count and value come with
  /// it (count 0 when there is none). With "/" and "/api/v2/admin" stored and
  /// '/' the separator, "/api/v2/admin" and "/api/v2/admin/7" route to
  /// "/api/v2/admin", "/api/v2/administrator" to "/". Case is observed.
  PrefixMatch LongestSegmentPrefixOf(std::string_view text,
                                     char separator) const {
    const auto match = core.LongestSegmentPrefixOf(
        stringtree::detail::NoNul(text, "CStringTree"), separator);
    return {match.length, match.count, match.value};
  }

  /// A 32-bit value per stored string, 0 for a new one. SetValue is false, and
  /// changes nothing, when text is not stored.
  bool SetValue(std::string_view text, uint32_t value) {
    return stringtree::detail::NoNulIfMissed(core.SetValue(text, value), text,
                                             "CStringTree");
  }
  /// The same for the string at it, with no second search; false at end().
  /// An iterator of another tree throws std::invalid_argument, as in Erase.
  bool SetValue(const_iterator it, uint32_t value);
  /// \copydoc SetValue(std::string_view, uint32_t)
  std::optional<uint32_t> Value(std::string_view text) const {
    const CStringTreeNode *terminal = stringtree::detail::NoNulIfMissed(
        core.FindExact(text), text, "CStringTree");
    return terminal != nullptr ? std::optional<uint32_t>(terminal->userValue)
                               : std::nullopt;
  }

  /// Writes every stored string on a line of its own, in list order. Without a
  /// file name the lines go to the process's standard output, after whatever
  /// was written there before through std::cout or C's stdout. Returns 0 on
  /// success, EOF when the file cannot be opened (nothing is written then) or
  /// when closing it fails.
  int DumpRaw() const;
  /// \copydoc DumpRaw() const
  int DumpRaw(const char *fileName) const;

  /// Writes one indented line per node, the root included, flushing after each.
  void DumpTree() const;
  /// \copydoc DumpTree() const
  void DumpTree(std::ostream &stream) const { core.DumpTree(stream); }

  /// Removes text entirely and returns how many times it had been added, 0
  /// when it was not stored or null. The tree stays compressed: a node left
  /// with one labelled child and no end marker merges with that child, and a
  /// node left with only its end marker becomes a leaf with the marker's count
  /// and value.
  int32_t Remove(const char *text) {
    return text != nullptr ? core.Remove(text) : 0;
  }
  /// \copydoc Remove(const char *)
  int32_t Remove(std::string_view text) {
    return stringtree::detail::NoNulIfMissed(core.Remove(text), text,
                                             "CStringTree");
  }

  /// Removes every string that begins with prefix (all for an empty one), the
  /// tree staying compressed; returns how many distinct strings went.
  size_t RemovePrefix(std::string_view prefix) {
    return core.RemovePrefix(stringtree::detail::NoNul(prefix, "CStringTree"));
  }

  /// \name Iteration
  /// Add, Tally, Assign, Remove, RemovePrefix, Erase, SetSorting, Purge,
  /// Compact, Merge (both trees'), swap and assignment make every iterator and
  /// range stale (SetValue none), except the iterator that Erase returns; a
  /// stale one must not be used. A library built without NDEBUG stops with an
  /// assertion when one is. To remove while walking, use RemovePrefix or Erase
  /// in a loop (`it = tree.Erase(it)`).
  ///@{
  const_iterator begin() const;
  const_iterator end() const {
    const_iterator it;
    it.core = &core;
    it.stamp = core.Stamp();
    return it;
  }
  /// Walks backwards as std::reverse_iterator<const_iterator> does (base(),
  /// and made from an iterator it reads the string before it), a step
  /// costing what a step of const_iterator does: it stands at the string it
  /// reads, where std::reverse_iterator copies its iterator, the whole path
  /// to the string, for every read and comparison.
  using const_reverse_iterator =
      stringtree::detail::ReverseIterator<const_iterator, CStringTree>;
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator::Front(end());
  }
  /// The iterator at text, or end() when it is not stored.
  const_iterator Locate(std::string_view text) const;
  /// The first stored string not less (LowerBound) or greater (UpperBound)
  /// than text in signed byte order. Need sorting on: std::logic_error
  /// otherwise.
  const_iterator LowerBound(std::string_view text) const;
  /// \copydoc LowerBound(std::string_view) const
  const_iterator UpperBound(std::string_view text) const;
  /// The strings that begin with prefix, in list order, in either mode.
  PrefixRangeView PrefixRange(std::string_view prefix,
                              bool caseSensitive = true) const;
  /// Removes the string at it, where it stands, and returns the iterator to
  /// the one after it; at end() it removes nothing and returns end(). An
  /// iterator of another tree throws std::invalid_argument.
  const_iterator Erase(const_iterator it);
  /// Removes the strings of [first, last), one at a time, and returns the
  /// iterator at last's string. A std::bad_alloc leaves the strings before
  /// the one that failed removed and the others whole. A range whose last
  /// comes before its first (end() comes after every string) throws
  /// std::invalid_argument and removes nothing, in every build; telling the
  /// order walks only the lists between the two, what the erase removes.
  const_iterator Erase(const_iterator first, const_iterator last);
  ///@}

  /// Calls visit(text, length, count), or visit(const Entry &), for every
  /// stored string that begins with prefix (a null or empty prefix visits
  /// all), in list order: with sorting on, ascending signed byte order. text
  /// (and the Entry) is NUL-terminated and valid only during the call. visit
  /// returns something that converts to bool: false stops the walk early, and
  /// the result is false when it did. With caseSensitive false, the prefix
  /// matches ASCII letters of either case. visit must not change the tree
  /// (builds without NDEBUG stop with an assertion when it does); collect what
  /// to remove, or use RemovePrefix.
  template <typename Visitor>
  bool ForEachWithPrefix(const char *prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    return core.WalkPrefix<Entry>(prefix != nullptr ? std::string_view(prefix)
                                                    : std::string_view(),
                                  caseSensitive, visit);
  }
  /// \copydoc ForEachWithPrefix(const char *, Visitor &&, bool) const
  template <typename Visitor>
  bool ForEachWithPrefix(std::string_view prefix, Visitor &&visit,
                         bool caseSensitive = true) const {
    return core.WalkPrefix<Entry>(
        stringtree::detail::NoNul(prefix, "CStringTree"), caseSensitive, visit);
  }

  /// \name Ranked and forgiving lookups
  /// Case is observed unless NearOptions says otherwise; each answer is a
  /// copy to keep.
  ///@{

  /// The k stored strings that begin with prefix with the highest counts,
  /// highest first, ties in list order (the iteration's); all of them when
  /// fewer; k of 0 gives none. A best-first search: every branch keeps a
  /// bound of the largest count below it, which Add and Tally raise when a
  /// count passes it (an eighth above that count, so that a string counted
  /// again and again raises it seldom); Remove leaves it where it was. A
  /// stale bound is still a bound: the answer stays exact, and only a tree
  /// whose most frequent strings were removed may look at more nodes to
  /// find it.
  std::vector<Entry> TopByCount(std::string_view prefix, size_t k) const;
  /// The same by value (highest first), through the largest value below each
  /// branch, which Assign and SetValue raise.
  std::vector<Entry> TopByValue(std::string_view prefix, size_t k) const;

  /// Every stored string within maxEdits edits (bytes put in, left out or
  /// changed; with options.transpositions also two neighbours swapped) of
  /// text, in list order, each with its distance. maxEdits above 3 throws
  /// std::invalid_argument. Memory beyond the answer is a few words for each
  /// level of the walk's depth, whatever the length of text; the
  /// walk leaves a path as soon as no string below can come within maxEdits.
  std::vector<NearMatch> Near(std::string_view text, unsigned maxEdits,
                              NearOptions options = {}) const;
  /// Fuzzy completion: the k stored strings with the highest counts (values
  /// with options.rankByValue; highest first, ties in list order) that begin
  /// with something within maxEdits of prefix; edits is the least distance of
  /// any prefix of the string. k of 0 gives none; maxEdits above 3 throws
  /// std::invalid_argument.
  std::vector<NearMatch> CompleteNear(std::string_view prefix,
                                      unsigned maxEdits, size_t k,
                                      NearOptions options = {}) const;
  /// Suggestions for text as a speller ranks them: the k stored strings
  /// within maxEdits of it with the fewest edits, then the highest counts
  /// (values with options.rankByValue), then in list order. It searches 0
  /// edits away, then 1, then 2, and stops once it holds k, so a stored word
  /// or a common typo costs the walks of 0 and 1 edits. k of 0 gives none;
  /// maxEdits above 3 throws std::invalid_argument.
  std::vector<NearMatch> Suggest(std::string_view text, unsigned maxEdits,
                                 size_t k, NearOptions options = {}) const;

  /// Calls visit(text, length, count), or visit(const Entry &), for every
  /// stored string that matches pattern, in list order, until it returns
  /// false; false when it did. In a pattern `?` is any one byte, `*` any run
  /// of bytes (none too), `[a-z0-9_]` one byte of a class (ranges by unsigned
  /// byte value), `[!...]` or `[^...]` one byte not in it (a `]` first in a
  /// class is itself, so `[]]` and `[*]` match those bytes), and every other
  /// byte itself. The walk follows the pattern's fixed beginning straight
  /// down and costs at most the pattern's length a byte, `*` included. An
  /// unclosed class or a reversed range (`[z-a]`) throws
  /// std::invalid_argument naming its byte offset. visit must not change
  /// the tree.
  template <typename Visitor>
  bool ForEachMatching(std::string_view pattern, Visitor &&visit) const {
    return stringtree::detail::VisitRaw<Entry>(
        visit, [&](stringtree::detail::RawVisitor raw, void *context) {
          return Matching(pattern, raw, context);
        });
  }
  ///@}

  /// Keeping a tree: the tree file (docs/FORMAT.md) holds every string with
  /// its count and value, the sorting mode and each list's order, so that a
  /// loaded tree answers every call as the saved one did, dumps included.
  /// Save to a path writes a new file beside it, flushes it to the disk and
  /// renames it over path, so a crash or a full disk leaves the old file
  /// whole; a failure throws std::system_error naming the path and leaves no
  /// new file behind. It replaces only a regular file (keeping its mode and,
  /// where it may, its owner) or makes a missing one; a symbolic link keeps
  /// pointing where it did, at the new file; a FIFO, a device or a folder is
  /// refused with std::system_error and left as it was, as is a file the
  /// caller may not write (EACCES, as opening it to write would be: the
  /// rename would bypass its mode; root may write any). A folder's code is
  /// EISDIR, a FIFO's or a device's EINVAL ("not a regular file"). Save to a
  /// stream throws std::system_error when the stream fails, with the errno
  /// the stream layer gives (ENOSPC, EFBIG from a file stream), else EIO.
  /// Saving holds a fixed amount of the file in memory (about 17 MB, and the
  /// repeated labels it pools), not the whole file: to a path its parts are
  /// written in place; to a stream, a file over 8 MB goes first to an unnamed
  /// file in TMPDIR (or /tmp), then to the stream (in memory only where no such
  /// file can be made). A string, a label or a subtree too large for the file's
  /// 32-bit fields (over 4 GiB) throws std::length_error and leaves no new
  /// file. The file can also be mapped as a CStringTreeSnapshot
  /// (StringTreeSnapshot.h); SaveSnapshot is Save by its other name.
  void Save(const char *path) const;
  /// \copydoc Save(const char *) const
  void Save(std::ostream &stream) const;
  /// Save, its records put by options.threads threads: the same file.
  void Save(const char *path, const stringtree::SaveOptions &options) const;
  /// \copydoc Save(const char *, const stringtree::SaveOptions &) const
  void Save(std::ostream &stream, const stringtree::SaveOptions &options) const;
  /// \copydoc Save(const char *) const
  void SaveSnapshot(const char *path) const { Save(path); }
  /// Reads a tree file, checking every byte of it first: a file that is not
  /// a sound tree file throws stringtree::FormatError (FormatError.h), one
  /// that cannot be read std::system_error (a folder's code EISDIR, a FIFO's
  /// or a device's EINVAL, refused without waiting). Linear in the file's
  /// size.
  static CStringTree Load(const char *path);
  /// The same from the rest of a stream, which must end where the tree file
  /// does: bytes after it are refused as a file's would be. It takes exactly
  /// the file's length from the stream (what follows is looked at in its
  /// buffer, not taken) and loads whatever the stream's exception mask: the
  /// stream stays good after a sound file, and its mask is the caller's
  /// again. A stream that has failed already is std::system_error, as is
  /// one that fails (with the errno its buffer gives, else EIO).
  static CStringTree Load(std::istream &stream);

  /// The number of distinct strings stored; constant time.
  size_t Size() const { return core.Size(); }
  bool Empty() const { return core.Size() == 0; }

  struct MemoryUse {
    size_t blocks;     ///< pool blocks held
    size_t nodesInUse; ///< pool nodes in the tree (the root is extra)
    size_t nodesFree;  ///< pool nodes on the free list
    size_t labelBytes; ///< heap bytes held for labels by the label store
    size_t indexBytes; ///< heap bytes of the child indexes
    size_t totalBytes; ///< blocks, block records, root, labels and indexes
    /// Of totalBytes, those in 2 MB slabs that a large tree's pool maps
    /// outside the heap for huge pages (a heap statistic does not see them).
    size_t mappedBytes;
  };
  /// Walks the tree and the free list: linear in their size.
  MemoryUse Memory() const {
    const auto use = core.Memory();
    return {use.blocks,     use.nodesInUse, use.nodesFree,  use.labelBytes,
            use.indexBytes, use.totalBytes, use.mappedBytes};
  }

  /// Memory().totalBytes but the child indexes' bytes, in constant time:
  /// for a caller that bounds a tree's memory as it fills it (SpilledRuns.h).
  /// The indexes, which only lists of many children have, add a few percent
  /// (about 6% on random strings).
  size_t HeldBytes() const noexcept { return core.HeldBytes(); }

private:
  friend struct stringtree::detail::TreeHook;
  friend class stringtree::SpilledRuns;
  static CStringTree LoadBytes(const unsigned char *bytes, size_t size);
  bool Matching(std::string_view pattern, stringtree::detail::RawVisitor visit,
                void *context) const;
  // Refuses an iterator of another tree, naming call.
  void CheckOwn(const const_iterator &it, const char *call) const;
  stringtree::detail::TreeCore core;
};

#endif
