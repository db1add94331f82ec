/// \file
/// The small records that the tree and the snapshot both hand out: a stored
/// string with its count and value, as a copy to keep (Entry) and as an
/// iterator reads it (EntryRef), the answer of a longest-prefix query, and
/// the answers of the searches within a few edits with their options.
#ifndef STRINGTREE_TREE_STRINGTREEENTRY_H
#define STRINGTREE_TREE_STRINGTREEENTRY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace stringtree {

/// One stored string with its count and value, a copy that stays valid
/// whatever happens to the iterator or the tree that gave it.
struct Entry {
  std::string text;
  int32_t count;
  uint32_t value;

  friend bool operator==(const Entry &a, const Entry &b) {
    return a.text == b.text && a.count == b.count && a.value == b.value;
  }
  friend bool operator!=(const Entry &a, const Entry &b) { return !(a == b); }
};

/// The text of an EntryRef: its own copy of a stored string, inside it up to
/// 64 bytes (longer ones on the heap), so that reading an iterator makes no
/// heap request for ordinary strings. It reads as the std::string of an
/// Entry does: size(), data(), c_str() (NUL-terminated), [i], begin() and
/// end(), comparisons, `<<`, and conversions to std::string_view and
/// std::string. Copies are copies of the bytes, so `auto t = it->text` is
/// safe to keep.
class EntryText {
public:
  EntryText() noexcept { inlined[0] = '\0'; }
  explicit EntryText(std::string_view bytes) : used(bytes.size()) {
    if (used <= kInline) {
      if (used != 0) {
        std::memcpy(inlined, bytes.data(), used);
      }
      inlined[used] = '\0';
    } else {
      inlined[0] = '\0';
      spilled.assign(bytes.data(), used);
    }
  }

  const char *data() const noexcept {
    return used <= kInline ? inlined : spilled.data();
  }
  const char *c_str() const noexcept { return data(); }
  size_t size() const noexcept { return used; }
  size_t length() const noexcept { return used; }
  bool empty() const noexcept { return used == 0; }
  char operator[](size_t i) const noexcept { return data()[i]; }
  const char *begin() const noexcept { return data(); }
  const char *end() const noexcept { return data() + used; }
  std::string_view view() const noexcept { return {data(), used}; }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(data(), used); }

  friend bool operator==(const EntryText &a, const EntryText &b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const EntryText &a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(std::string_view a, const EntryText &b) noexcept {
    return a == b.view();
  }
  friend bool operator!=(const EntryText &a, const EntryText &b) noexcept {
    return !(a == b);
  }
  friend bool operator!=(const EntryText &a, std::string_view b) noexcept {
    return !(a == b);
  }
  friend bool operator!=(std::string_view a, const EntryText &b) noexcept {
    return !(a == b);
  }
  friend bool operator<(const EntryText &a, const EntryText &b) noexcept {
    return a.view() < b.view();
  }
  // Written to any stream that takes a std::string_view.
  template <typename Stream,
            typename = decltype(std::declval<Stream &>() << std::string_view())>
  friend Stream &operator<<(Stream &out, const EntryText &text) {
    out << text.view();
    return out;
  }

private:
  static constexpr size_t kInline = 64;
  size_t used = 0;
  char inlined[kInline + 1]; // the text and a NUL, when it fits
  std::string spilled;       // the text, when it does not
};

/// A stored string as an iterator reads it: what *it and a range-for give,
/// holding its own copy of the text, so it stays valid whatever happens to
/// the iterator or the tree. It converts to an Entry.
struct EntryRef {
  EntryText text;
  int32_t count;
  uint32_t value;

  /// A copy to keep, with the text in a std::string.
  operator Entry() const { return Entry{std::string(text), count, value}; }
  friend bool operator==(const EntryRef &a, const EntryRef &b) noexcept {
    return a.text == b.text && a.count == b.count && a.value == b.value;
  }
  friend bool operator!=(const EntryRef &a, const EntryRef &b) noexcept {
    return !(a == b);
  }
};

struct PrefixMatch {
  size_t length;  ///< of the longest stored prefix
  int32_t count;  ///< its count, 0 when no stored string is a prefix
  uint32_t value; ///< its value, 0 when there is none
};

/// A stored string found within a few edits of a text (Near, CompleteNear).
struct NearMatch {
  std::string text;
  int32_t count;
  uint32_t value;
  /// Near: the edit distance between text and the query; CompleteNear: the
  /// least distance between a prefix of text and the query.
  unsigned edits;

  friend bool operator==(const NearMatch &a, const NearMatch &b) {
    return a.text == b.text && a.count == b.count && a.value == b.value &&
           a.edits == b.edits;
  }
  friend bool operator!=(const NearMatch &a, const NearMatch &b) {
    return !(a == b);
  }
};

/// How Near and CompleteNear count edits. An edit is a byte put in, left
/// out or changed (Levenshtein distance).
struct NearOptions {
  /// Two neighbouring bytes swapped count as one edit ("teh" is 1 from
  /// "the"), as long as no other edit touches them (optimal string
  /// alignment).
  bool transpositions = false;
  /// False: ASCII letters match either case, as in a caseless Find.
  bool caseSensitive = true;
  /// CompleteNear and Suggest rank by value (highest first) rather than by
  /// count.
  bool rankByValue = false;
};

} // namespace stringtree

#endif
