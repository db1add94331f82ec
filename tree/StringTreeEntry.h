/// \file
/// The small records that the tree and the snapshot both hand out: a stored
/// string with its count and value, as a copy to keep (Entry) and as an
/// iterator reads it (EntryRef), and the answer of a longest-prefix query.
#ifndef STRINGTREE_TREE_STRINGTREEENTRY_H
#define STRINGTREE_TREE_STRINGTREEENTRY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace stringtree {

/// One stored string with its count and value, a copy that stays valid
/// whatever happens to the iterator or the tree that gave it.
struct Entry {
  std::string text;
  int32_t count;
  uint32_t value;
};

/// A stored string as an iterator reads it: what *it and a range-for give.
/// It holds its own copy of the text, inside it up to 64 bytes (longer ones
/// on the heap), so it stays valid whatever happens to the iterator or the
/// tree, and reading one makes no heap request for ordinary strings. It
/// converts to an Entry; code that needs a std::string of the text writes
/// std::string(e.text).
class EntryRef {
public:
  /// The text, viewing this EntryRef's own bytes.
  std::string_view text;
  int32_t count;
  uint32_t value;

  EntryRef(std::string_view bytes, int32_t c, uint32_t v)
      : count(c), value(v) {
    Hold(bytes);
  }
  EntryRef(const EntryRef &other) : count(other.count), value(other.value) {
    Hold(other.text);
  }
  EntryRef &operator=(const EntryRef &other) {
    if (this != &other) {
      count = other.count;
      value = other.value;
      Hold(other.text);
    }
    return *this;
  }
  /// A copy to keep, with the text in a std::string.
  operator Entry() const { return Entry{std::string(text), count, value}; }

private:
  static constexpr size_t kInline = 64;
  void Hold(std::string_view bytes) {
    if (bytes.size() <= kInline) {
      if (!bytes.empty()) {
        std::memcpy(inlined, bytes.data(), bytes.size());
      }
      text = std::string_view(inlined, bytes.size());
    } else {
      spilled.assign(bytes.data(), bytes.size());
      text = spilled;
    }
  }
  char inlined[kInline];
  std::string spilled;
};

struct PrefixMatch {
  size_t length;  ///< of the longest stored prefix
  int32_t count;  ///< its count, 0 when no stored string is a prefix
  uint32_t value; ///< its value, 0 when there is none
};

} // namespace stringtree

#endif
