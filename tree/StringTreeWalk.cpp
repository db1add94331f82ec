// The one walk that spells stored strings: prefix walks and the raw dump.
#include "tree/StringTree.h"

#include "tree/detail/Match.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kAll = static_cast<size_t>(-1); // no prefix left to match

// One level of the walk: the next sibling to look at, the length of the
// string of their parent, and how much of the prefix the parent's string
// matched (kAll once the prefix is behind).
struct Level {
  const CStringTreeNode *cursor;
  size_t textLength;
  size_t prefixAt;
};

// The string of the node being looked at. It only grows, so a walk makes a
// few heap requests at most; labels are short, so they are copied a byte at
// a time.
class Text {
public:
  size_t size() const { return length; }
  void Truncate(size_t n) { length = n; }
  void Append(const char *label) {
    for (const char *p = label; *p != '\0'; ++p) {
      if (length + 1 >= bytes.size()) {
        bytes.resize(bytes.size() * 2);
      }
      bytes[length++] = *p;
    }
  }
  const char *Terminated() {
    bytes[length] = '\0';
    return bytes.data();
  }

private:
  std::vector<char> bytes = std::vector<char>(64);
  size_t length = 0;
};

} // namespace

// Depth first in list order. The text buffer holds the string of the node
// being looked at and grows to the longest string visited; the levels hold
// one entry per node on the path.
bool CStringTree::WalkRaw(std::string_view prefix, bool caseSensitive,
                          RawVisitor visit, void *context) const {
  if (root->child == nullptr) {
    return true;
  }
  Text text;
  std::vector<Level> levels{{root->child, 0, prefix.empty() ? kAll : 0}};
  const uint64_t stampBefore = stamp;
  auto report = [&](int32_t count) {
    const size_t length = text.size();
    const bool goOn = visit(context, text.Terminated(), length, count);
    assert(stamp == stampBefore &&
           "ForEachWithPrefix: the visitor changed the tree it walks");
    (void)stampBefore;
    return goOn;
  };
  while (!levels.empty()) {
    Level &level = levels.back();
    const Node *node = level.cursor;
    if (node == nullptr) {
      levels.pop_back();
      continue;
    }
    level.cursor = node->next;
    text.Truncate(level.textLength);
    size_t prefixAt = level.prefixAt;
    if (node->label == nullptr) {
      if (prefixAt == kAll && !report(node->count)) {
        return false;
      }
      continue;
    }
    if (prefixAt != kAll) {
      // The label must match all of the prefix's rest, or a beginning of it.
      const std::string_view rest = prefix.substr(prefixAt);
      const size_t matched =
          stringtree::detail::CommonLength(node->label, rest, caseSensitive);
      if (node->label[matched] != '\0' && matched != rest.size()) {
        continue;
      }
      prefixAt =
          prefixAt + matched == prefix.size() ? kAll : prefixAt + matched;
    }
    text.Append(node->label);
    if (node->child == nullptr) {
      if (prefixAt == kAll && !report(node->count)) {
        return false;
      }
      continue;
    }
    levels.push_back({node->child, text.size(), prefixAt});
  }
  return true;
}
