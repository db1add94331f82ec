// Ranked answers: the k strings with the highest scores (counts or values)
// in the subtrees given, highest first, ties in list order.
//
// A best-first search. Subtrees wait in a heap ordered by their bound (the
// view's CountBound or ValueBound: no string below scores higher) and then by
// list order; the first one comes out, a terminal as the next answer, a
// branch as its children. Everything still waiting scores no higher, and a
// tie in the heap is a tie in list order, so answers come out in order and
// the search ends at the k-th. List order is kept as each subtree's list
// places from the root, compared byte by byte. A view without bounds (a file
// of an older version) is walked instead, keeping the k best so far.
#ifndef STRINGTREE_TREE_SEARCH_RANKING_H
#define STRINGTREE_TREE_SEARCH_RANKING_H

#include "tree/search/Descent.h"
#include "tree/search/Match.h"
#include "tree/search/Traversal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stringtree::detail {

enum class RankBy { kCount, kValue };

template <typename View> class Ranking {
public:
  using Node = typename View::Node;

  Ranking(const View &trieView, RankBy rankBy) : view(trieView), by(rankBy) {}

  // A subtree, or a terminal, to rank: text is the string down to it (its
  // own label included), listPlaces its depth list places from the root
  // (which order the subtrees given), and mark comes back with each string
  // below it. Subtrees given lie apart, none inside another.
  void Add(Node node, std::string_view text, const unsigned char *listPlaces,
           size_t depth, unsigned mark) {
    Item item = MakeItem(node, kNone, mark);
    if (node == view.Root()) {
      item.terminal = false;
      item.score = UINT64_MAX; // taken first: the root has no bound
    }
    item.placesAt = PutPlaces(listPlaces, depth, kNone);
    item.depth = depth;
    item.textAt = texts.size();
    item.textLength = text.size();
    texts.append(text);
    Push(item);
  }

  // Calls found(text, terminal, mark) for the k best, best first.
  template <typename Found> void Take(size_t k, Found &&found) {
    if (!view.HasBounds()) {
      TakeByWalk(k, found);
      return;
    }
    std::string text;
    for (size_t taken = 0; taken < k && !heap.empty();) {
      std::pop_heap(heap.begin(), heap.end(), Worse());
      const size_t i = heap.back();
      heap.pop_back();
      if (items[i].terminal) {
        Spell(i, text);
        found(std::as_const(text), items[i].node, items[i].mark);
        ++taken;
      } else {
        Expand(i);
      }
    }
  }

private:
  static constexpr size_t kNone = SIZE_MAX;
  struct Item {
    Node node;
    uint64_t score;  // a terminal's count or value, a branch's bound
    size_t parent;   // the item it came out of, or kNone for one given
    size_t placesAt; // its list places from the root, in `places`
    size_t depth;
    size_t textAt, textLength; // its string, in `texts`: given or expanded
    unsigned mark;
    bool terminal;
  };

  uint64_t Score(Node node, bool terminal) const {
    if (by == RankBy::kCount) {
      return static_cast<uint64_t>(terminal ? view.Count(node)
                                            : view.CountBound(node));
    }
    return terminal ? view.Value(node) : view.ValueBound(node);
  }
  Item MakeItem(Node node, size_t parent, unsigned mark) const {
    const bool terminal = !view.HasChildren(node);
    return {node, Score(node, terminal), parent, 0, 0, 0, 0, mark, terminal};
  }
  // Copies depth places from `from` (or from the arena at fromAt), then
  // one more when last is below 256; returns where they start.
  size_t PutPlaces(const unsigned char *from, size_t depth, size_t fromAt,
                   unsigned last = 256) {
    const size_t at = places.size();
    places.resize(at + depth + (last < 256 ? 1 : 0));
    if (depth != 0) {
      std::memcpy(&places[at], from != nullptr ? from : &places[fromAt],
                  depth);
    }
    if (last < 256) {
      places[at + depth] = static_cast<unsigned char>(last);
    }
    return at;
  }
  // List order of two subtrees apart.
  bool Earlier(const Item &a, const Item &b) const {
    const size_t n = std::min(a.depth, b.depth);
    const int order =
        n != 0 ? std::memcmp(&places[a.placesAt], &places[b.placesAt], n) : 0;
    return order != 0 ? order < 0 : a.depth < b.depth;
  }
  bool Better(const Item &a, const Item &b) const {
    return a.score != b.score ? a.score > b.score : Earlier(a, b);
  }
  auto Worse() const {
    return [this](size_t a, size_t b) { return Better(items[b], items[a]); };
  }
  void Push(const Item &item) {
    items.push_back(item);
    heap.push_back(items.size() - 1);
    std::push_heap(heap.begin(), heap.end(), Worse());
  }
  // The string of item i into text.
  void Spell(size_t i, std::string &text) const {
    const Item &item = items[i];
    if (item.parent == kNone) {
      text.assign(texts, item.textAt, item.textLength);
      return;
    }
    const Item &parent = items[item.parent];
    text.assign(texts, parent.textAt, parent.textLength);
    if (const auto label = view.Label(item.node)) {
      AppendLabel(text, label);
    }
  }
  // A branch out of the heap: its string kept for its children, and its
  // children in.
  void Expand(size_t i) {
    if (items[i].parent != kNone) {
      std::string text;
      Spell(i, text);
      items[i].textAt = texts.size();
      items[i].textLength = text.size();
      texts.append(text);
    }
    const Node node = items[i].node;
    unsigned place = 0;
    for (Node child = view.First(node); child;
         child = view.Next(node, child), ++place) {
      Item item = MakeItem(child, i, items[i].mark);
      item.depth = items[i].depth + 1;
      item.placesAt = PutPlaces(nullptr, items[i].depth, items[i].placesAt,
                                std::min(place, 255u));
      Push(item);
    }
  }

  // Without bounds: every string below the subtrees given, in list order,
  // the k best kept in a heap whose top is the worst of them.
  template <typename Found> void TakeByWalk(size_t k, Found &found) {
    struct Kept {
      uint64_t score;
      size_t order;
      std::string text;
      Node node;
      unsigned mark;
    };
    auto better = [](const Kept &a, const Kept &b) {
      return a.score != b.score ? a.score > b.score : a.order < b.order;
    };
    std::vector<size_t> given(items.size());
    for (size_t i = 0; i < given.size(); ++i) {
      given[i] = i;
    }
    std::sort(given.begin(), given.end(), [this](size_t a, size_t b) {
      return Earlier(items[a], items[b]);
    });
    std::vector<Kept> kept;
    size_t order = 0;
    std::string text;
    for (const size_t i : given) {
      text.assign(texts, items[i].textAt, items[i].textLength);
      const unsigned mark = items[i].mark;
      auto offer = [&](const std::string &s, Node terminal) {
        Kept candidate{Score(terminal, true), order++, {}, terminal, mark};
        if (kept.size() == k && !better(candidate, kept.front())) {
          return true;
        }
        candidate.text = s;
        if (kept.size() == k) {
          std::pop_heap(kept.begin(), kept.end(), better);
          kept.back() = std::move(candidate);
        } else {
          kept.push_back(std::move(candidate));
        }
        std::push_heap(kept.begin(), kept.end(), better);
        return true;
      };
      if (view.HasChildren(items[i].node) || items[i].node == view.Root()) {
        SpellStrings(view, items[i].node, text, offer);
      } else {
        offer(text, items[i].node);
      }
    }
    std::sort(kept.begin(), kept.end(), better);
    for (const Kept &entry : kept) {
      found(entry.text, entry.node, entry.mark);
    }
  }

  View view;
  RankBy by;
  std::vector<Item> items;
  std::vector<size_t> heap; // of items
  std::vector<unsigned char> places;
  std::string texts;
};

// The k strings that begin with prefix with the highest counts (or values),
// highest first, ties in list order, as Result{text, count, value}.
template <typename Result, typename View>
std::vector<Result> TopRanked(const View &view, std::string_view prefix,
                              size_t k, RankBy by) {
  using Node = typename View::Node;
  std::vector<Result> out;
  if (k == 0) {
    return out;
  }
  Node last{};
  size_t lastLength = 0;
  const Covered<Node> covered =
      FollowWholeLabels(view, prefix, [&](Node node, size_t length) {
        last = node;
        lastLength = length;
      });
  if (!covered.top) {
    return out;
  }
  std::string text(prefix.substr(0, lastLength));
  if (!(last == covered.top)) { // the prefix ends inside top's label
    AppendLabel(text, view.Label(covered.top));
  }
  Ranking<View> ranking(view, by);
  ranking.Add(covered.top, text, nullptr, 0, 0);
  ranking.Take(k, [&](const std::string &s, Node terminal, unsigned) {
    out.push_back(Result{s, view.Count(terminal), view.Value(terminal)});
  });
  return out;
}

} // namespace stringtree::detail

#endif
