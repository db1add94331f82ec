// Iteration and seeking: iterators keep the path from the root's child down
// to a terminal node (an end marker or a leaf) and the string it spells.
#include "tree/StringTree.h"

#include "tree/detail/Descent.h"
#include "tree/detail/Match.h"

#include <cassert>
#include <stdexcept>

using stringtree::detail::ByteLess;
using stringtree::detail::ChildLists;
using stringtree::detail::CommonLength;

namespace {

const CStringTreeNode *LastChild(const CStringTreeNode *node) {
  const CStringTreeNode *last = node->child;
  while (last->next != nullptr) {
    last = last->next;
  }
  return last;
}

} // namespace

void CStringTree::const_iterator::CheckStamp() const {
  assert(tree != nullptr && stamp == tree->stamp &&
         "CStringTree: iterator used after the tree changed");
}

void CStringTree::const_iterator::Push(const Node *node) {
  path.push_back({node, text.size()});
  if (node->label != nullptr) {
    text += node->label;
  }
}

// Down to the first (or last) terminal node at or below the last node of
// the path.
void CStringTree::const_iterator::Descend(bool toLast) {
  for (const Node *node = path.back().node;
       node->label != nullptr && node->child != nullptr;
       node = path.back().node) {
    Push(toLast ? LastChild(node) : node->child);
  }
}

// To the first terminal node after everything at or below the last node of
// the path; the path empties at the end.
void CStringTree::const_iterator::NextAfterSubtree() {
  while (!path.empty()) {
    const Node *node = path.back().node;
    text.resize(path.back().textLength);
    path.pop_back();
    if (node->next != nullptr) {
      Push(node->next);
      Descend(false);
      return;
    }
  }
}

CStringTree::const_iterator::reference
CStringTree::const_iterator::operator*() const {
  CheckStamp();
  assert(!path.empty() && "CStringTree: end() dereferenced");
  const Node *terminal = path.back().node;
  entry = Entry{text, terminal->count, terminal->userValue};
  return entry;
}

CStringTree::const_iterator &CStringTree::const_iterator::operator++() {
  CheckStamp();
  NextAfterSubtree(); // a terminal node has nothing below it
  return *this;
}

// The terminal before: the last one under the previous sibling, or, at the
// front of a list, the one before the parent (a parent is never terminal).
CStringTree::const_iterator &CStringTree::const_iterator::operator--() {
  CheckStamp();
  if (path.empty()) {
    assert(tree->root->child != nullptr && "CStringTree: --begin()");
    Push(LastChild(tree->root));
    Descend(true);
    return *this;
  }
  while (!path.empty()) {
    const Node *node = path.back().node;
    const Node *parent =
        path.size() >= 2 ? path[path.size() - 2].node : tree->root;
    const Node *before = nullptr;
    for (const Node *child = parent->child; child != node;
         child = child->next) {
      before = child;
    }
    text.resize(path.back().textLength);
    path.pop_back();
    if (before != nullptr) {
      Push(before);
      Descend(true);
      return *this;
    }
  }
  assert(false && "CStringTree: --begin()");
  return *this;
}

CStringTree::const_iterator CStringTree::end() const {
  const_iterator it;
  it.tree = this;
  it.stamp = stamp;
  return it;
}

CStringTree::const_iterator CStringTree::begin() const {
  const_iterator it = end();
  if (root->child != nullptr) {
    it.Push(root->child);
    it.Descend(false);
  }
  return it;
}

// The iterator at a stored string, by the exact descent; end() when it is
// not stored.
CStringTree::const_iterator CStringTree::PathTo(std::string_view text) const {
  const_iterator it = end();
  const stringtree::detail::Descent descent =
      stringtree::detail::DescendExactly(
          root, lists, sorting, text,
          [&it](const Node *node) { it.Push(node); });
  return descent.terminal != nullptr ? it : end();
}

// The next string is found again by its text once this one is gone, since
// the removal may merge the nodes on its path.
CStringTree::const_iterator CStringTree::Erase(const_iterator it) {
  const std::string removed(it->text);
  const_iterator next = it;
  ++next;
  const bool last = next == end();
  const std::string nextText = last ? std::string() : std::string(next->text);
  Remove(removed);
  return last ? end() : PathTo(nextText);
}

// In sorted lists: at each node, the marker (the string so far) and the
// children in ascending order are either wholly before text, wholly at or
// after it, or a prefix of it to descend into.
CStringTree::const_iterator
CStringTree::LowerBound(std::string_view text) const {
  if (!sorting) {
    throw std::logic_error("CStringTree: LowerBound and UpperBound need "
                           "sorting on");
  }
  CheckNoNul(text);
  const_iterator it = end();
  const Node *node = root;
  for (;;) {
    const Node *into = nullptr;
    for (const Node *child = node->child; child != nullptr;
         child = child->next) {
      if (child->label == nullptr) {
        if (text.empty()) {
          it.Push(child); // equal
          return it;
        }
        continue; // a proper prefix of text: before it
      }
      const size_t k = CommonLength(child->label, text);
      if (child->label[k] == '\0') { // the label is a prefix of text
        if (child->child == nullptr) {
          if (k == text.size()) {
            it.Push(child); // equal
            return it;
          }
          continue;
        }
        into = child;
        text.remove_prefix(k);
        break;
      }
      if (k == text.size() || ByteLess(text[k], child->label[k])) {
        it.Push(child); // everything below child comes after text
        it.Descend(false);
        return it;
      }
    }
    if (into == nullptr) {
      if (it.path.empty()) {
        return end();
      }
      it.NextAfterSubtree(); // everything below node comes before text
      return it;
    }
    it.Push(into);
    node = into;
  }
}

CStringTree::const_iterator
CStringTree::UpperBound(std::string_view text) const {
  const_iterator it = LowerBound(text);
  if (it != end() && it->text == text) {
    ++it;
  }
  return it;
}

// Depth first over the paths whose labels match the prefix; each node where
// the prefix runs out gives one run of strings: its whole subtree.
CStringTree::PrefixRangeView
CStringTree::PrefixRange(std::string_view prefix, bool caseSensitive) const {
  CheckNoNul(prefix);
  PrefixRangeView range;
  if (prefix.empty()) {
    if (root->child != nullptr) {
      range.spans.emplace_back(begin(), end());
    }
    return range;
  }
  struct Frame {
    const_iterator base; // the path to the node whose children are tried
    stringtree::detail::CandidateSet candidates;
    size_t at;
  };
  auto frameAt = [&](const_iterator base, const Node *node, size_t at) {
    return Frame{std::move(base),
                 lists.Candidates(node, prefix[at], caseSensitive, sorting),
                 at};
  };
  std::vector<Frame> frames;
  frames.push_back(frameAt(end(), root, 0));
  while (!frames.empty()) {
    Frame &frame = frames.back();
    const Node *child = frame.candidates.Next();
    if (child == nullptr) {
      frames.pop_back();
      continue;
    }
    const std::string_view rest = prefix.substr(frame.at);
    const size_t k = CommonLength(child->label, rest, caseSensitive);
    if (k == rest.size()) {
      const_iterator first = frame.base;
      first.Push(child);
      const_iterator past = first;
      first.Descend(false);
      past.NextAfterSubtree();
      range.spans.emplace_back(std::move(first), std::move(past));
      continue;
    }
    if (child->label[k] != '\0' || child->child == nullptr) {
      continue;
    }
    const_iterator base = frame.base;
    base.Push(child);
    const size_t at = frame.at + k;
    frames.push_back(frameAt(std::move(base), child, at));
  }
  return range;
}

CStringTree::PrefixRangeView::iterator
CStringTree::PrefixRangeView::begin() const {
  iterator it;
  it.range = this;
  it.span = 0;
  if (!spans.empty()) {
    it.at = spans.front().first;
  } else {
    it.span = spans.size();
  }
  return it;
}

CStringTree::PrefixRangeView::iterator
CStringTree::PrefixRangeView::end() const {
  iterator it;
  it.range = this;
  it.span = spans.size();
  return it;
}

CStringTree::PrefixRangeView::iterator &
CStringTree::PrefixRangeView::iterator::operator++() {
  ++at;
  if (at == range->spans[span].second) {
    ++span;
    at = span < range->spans.size() ? range->spans[span].first
                                    : const_iterator();
  }
  return *this;
}
