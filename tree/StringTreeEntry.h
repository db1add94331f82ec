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

/// The text of an EntryRef: a std::string_view of the EntryRef's own
/// NUL-terminated copy, which also reads as the std::string an Entry's text
/// is (it converts to one, and has c_str()).
class EntryText : public std::string_view {
public:
  EntryText() = default;
  EntryText(const char *bytes, size_t length)
      : std::string_view(bytes, length) {}
  operator std::string() const { return std::string(data(), size()); }
  const char *c_str() const { return data(); } ///< NUL-terminated
};

/// A stored string as an iterator reads it: what *it and a range-for give.
/// It holds its own copy of the text, inside it up to 64 bytes (longer ones
/// on the heap), so it stays valid whatever happens to the iterator or the
/// tree, and reading one makes no heap request for ordinary strings. It
/// converts to an Entry, and its text to a std::string.
class EntryRef {
public:
  /// The text, viewing this EntryRef's own bytes.
  EntryText text;
  int32_t count;
  uint32_t value;

  EntryRef(std::string_view bytes, int32_t c, uint32_t v) : count(c), value(v) {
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
      inlined[bytes.size()] = '\0';
      text = EntryText(inlined, bytes.size());
    } else {
      spilled.assign(bytes.data(), bytes.size());
      text = EntryText(spilled.c_str(), spilled.size());
    }
  }
  char inlined[kInline + 1];
  std::string spilled;
};

struct PrefixMatch {
  size_t length;  ///< of the longest stored prefix
  int32_t count;  ///< its count, 0 when no stored string is a prefix
  uint32_t value; ///< its value, 0 when there is none
};

} // namespace stringtree

#endif
